// Loads every shipped asset through the same SDL libraries the game uses and checks
// the properties the game's layout and audio rely on.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "asset_names.h"
#include "headless.h"
#include "platform/audio_format.h"

namespace {

using Surface = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;
using Chunk = std::unique_ptr<Mix_Chunk, decltype(&Mix_FreeChunk)>;
using Music = std::unique_ptr<Mix_Music, decltype(&Mix_FreeMusic)>;
using Font = std::unique_ptr<TTF_Font, decltype(&TTF_CloseFont)>;

// Where the game puts things: a 700-row screen whose ground strip starts at row 650.
constexpr int kScreenHeight = 700;
constexpr int kGroundTop = 650;
constexpr int kTopMargin = 40;

// The SDL libraries start once for the whole suite and are shared by its tests. Each test holds
// what it loads in local handles, which free it before the suite shuts the libraries down.
class AssetsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // SDL picks its video and audio drivers inside SDL_Init, so the dummy ones have to be in
        // place first.
        ASSERT_TRUE(use_dummy_drivers());
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO), 0) << SDL_GetError();
        // IMG_Init returns a mask of the formats that are ready, not an error code, so the PNG bit
        // is tested by itself.
        ASSERT_NE(IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG, 0) << IMG_GetError();
        ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
        // Chunks are converted to the open device's format as they load, so the mixer has to be
        // open before a test loads a sound.
        ASSERT_EQ(Mix_OpenAudio(AUDIO_RATE, AUDIO_FORMAT, AUDIO_CHANNELS, AUDIO_CHUNK_SIZE), 0)
            << Mix_GetError();
    }

    static void TearDownTestSuite() {
        Mix_CloseAudio();
        TTF_Quit();
        IMG_Quit();
        SDL_Quit();
    }

    // A failed load is recorded but does not stop the test, since a fatal assertion cannot be used
    // in a function that returns a value. Callers must check for null before dereferencing.
    static Surface load_picture(const char* path) {
        Surface s(IMG_Load(path), SDL_FreeSurface);
        EXPECT_NE(s, nullptr) << path << ": " << IMG_GetError();
        return s;
    }
};

// A paletted surface has no alpha mask, so a picture stored that way counts as having no alpha.
bool has_alpha(const SDL_Surface& s) {
    return s.format->Amask != 0;
}

// An opening's rows when one picture hangs at y = -2 and the other stands at
// y = 700 - h + 2, as the game places them.
struct Opening {
    int first_row;
    int last_row;
    double centre() const { return (first_row + last_row) / 2.0; }
    int rows() const { return last_row - first_row + 1; }
};

// The hanging picture covers rows -2 to top_height - 3, and the standing one begins at row 702 -
// bottom_height. Heights 300 and 200 leave rows 298 to 501 open: 204 rows, centred on 399.5.
Opening opening(int top_height, int bottom_height) {
    return {top_height - 2, kScreenHeight + 1 - bottom_height};
}

TEST_F(AssetsTest, PicturesFitTheLayout) {
    Surface fish = load_picture(FISH_PICTURE);
    ASSERT_NE(fish, nullptr);
    EXPECT_TRUE(has_alpha(*fish)) << "fish.png needs an alpha channel";
    EXPECT_GE(fish->w, 48);
    EXPECT_LE(fish->w, 64);
    EXPECT_GE(fish->h, 34);
    EXPECT_LE(fish->h, 46);

    Surface pipe01 = load_picture(LONG_PIPE);
    ASSERT_NE(pipe01, nullptr);
    EXPECT_TRUE(has_alpha(*pipe01));
    EXPECT_GE(pipe01->w, 80);
    EXPECT_LE(pipe01->w, 100);

    std::set<int> sizes;
    std::vector<double> centres;
    for (const char* name : ALTERNATE_PIPES) {
        SCOPED_TRACE(name);
        Surface alt = load_picture(name);
        ASSERT_NE(alt, nullptr);
        EXPECT_TRUE(has_alpha(*alt));
        EXPECT_EQ(alt->w, pipe01->w) << "every pipe picture must be the same width";

        // Swapping the two pictures keeps the opening's size but moves its centre by the
        // difference of their heights: 300 over 200 centres on 399.5, 200 over 300 on 299.5.
        const Opening hanging01 = opening(pipe01->h, alt->h);   // coin 1
        const Opening standing01 = opening(alt->h, pipe01->h);  // coin 0
        for (const Opening& o : {hanging01, standing01}) {
            EXPECT_EQ(o.rows(), 704 - pipe01->h - alt->h);
            EXPECT_GE(o.rows(), fish->h + 130);
            EXPECT_LE(o.rows(), fish->h + 200);
            EXPECT_GE(o.first_row, kTopMargin);
            EXPECT_LE(o.last_row, kGroundTop);
            centres.push_back(o.centre());
        }
        // One of the two is enough, as both have the same number of rows. The set drops repeats,
        // so two alternates of equal height would lower the count.
        sizes.insert(hanging01.rows());
    }
    EXPECT_EQ(sizes.size(), 5u) << "each alternate should give its own opening size";
    ASSERT_EQ(centres.size(), 2 * ALTERNATE_PIPES.size());
    const auto [low, high] = std::minmax_element(centres.begin(), centres.end());
    EXPECT_GE(*high - *low, 200.0) << "openings should wander over the screen";
}

// Reads the format block of a RIFF/WAVE file (the fields SDL converts away).
struct WavFormat {
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t bits = 0;
};

// Expects the format block straight after the 12-byte RIFF header. A file that is missing, shorter
// than 36 bytes or laid out otherwise gives all zeros, which then fail the caller's checks.
WavFormat read_wav_format(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::array<char, 36> head{};
    in.read(head.data(), head.size());
    // WAV numbers are little-endian: bytes 44 AC (hex) give 0xAC44, or 44100. Going through
    // uint8_t keeps a byte above 0x7F from being sign-extended over the other half.
    auto u16 = [&](int at) {
        return std::uint16_t(std::uint8_t(head[at]) | std::uint8_t(head[at + 1]) << 8);
    };
    auto u32 = [&](int at) { return std::uint32_t(u16(at)) | std::uint32_t(u16(at + 2)) << 16; };
    if (!in || std::string(head.data(), 4) != "RIFF" || std::string(head.data() + 12, 4) != "fmt ")
        return {};
    return {u16(22), u32(24), u16(34)};
}

TEST_F(AssetsTest, SoundsLoadAndLastAsLongAsIntended) {
    const WavFormat swim_format = read_wav_format(SWIM_SOUND);
    EXPECT_EQ(swim_format.bits, 16);
    EXPECT_EQ(swim_format.rate, static_cast<Uint32>(AUDIO_RATE)) << "the mixer would resample it";

    Chunk swim(Mix_LoadWAV(SWIM_SOUND), Mix_FreeChunk);
    ASSERT_NE(swim, nullptr) << Mix_GetError();
    int rate = 0;
    int channels = 0;
    Uint16 format = 0;
    ASSERT_NE(Mix_QuerySpec(&rate, &format, &channels), 0);
    // The chunk's length is in the device's format, not the file's. With 16-bit stereo a frame is
    // 4 bytes, so 35280 bytes at 44100 Hz are 8820 frames, or 0.2 seconds.
    const double frame_bytes = channels * (SDL_AUDIO_BITSIZE(format) / 8.0);
    const double swim_seconds = swim->alen / frame_bytes / rate;
    EXPECT_GT(swim_seconds, 0.05);
    EXPECT_LE(swim_seconds, 0.35);

    Music bgm(Mix_LoadMUS(MUSIC_FILE), Mix_FreeMusic);
    ASSERT_NE(bgm, nullptr) << Mix_GetError();
    EXPECT_EQ(Mix_GetMusicType(bgm.get()), MUS_MP3);
    // The duration is negative when it cannot be found, which the lower bound also catches.
    const double bgm_seconds = Mix_MusicDuration(bgm.get());
    EXPECT_GE(bgm_seconds, 30.0);
    EXPECT_LE(bgm_seconds, 90.0);
}

TEST_F(AssetsTest, FontOpensAtTheScoreSize) {
    Font font(TTF_OpenFont(FONT_FILE, 34), TTF_CloseFont);
    ASSERT_NE(font, nullptr) << TTF_GetError();
    EXPECT_NE(TTF_FontFaceIsFixedWidth(font.get()), 0) << "the coding face is monospaced";
    EXPECT_EQ(std::string(TTF_FontFaceStyleName(font.get())), "Bold");
}

// Needs no SDL, so it stays outside the fixture. Comparing sets ignores order and fails on a
// missing file as well as on a stray one; a subdirectory fails too, and its contents are not
// searched.
TEST(AssetsDirectory, HoldsExactlyTheShippedFiles) {
    const std::set<std::string> expected(ASSET_FILES.begin(), ASSET_FILES.end());
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator("assets")) {
        EXPECT_TRUE(entry.is_regular_file()) << entry.path();
        found.insert(entry.path().filename().string());
    }
    EXPECT_EQ(found, expected);
}

}  // namespace
