// The guards at the loaders' edge, each at its bounds: a file just inside is taken, one just
// outside refused with its reason; a file that is no regular file is never read; and every
// failure, whatever the library said or threw, names the file with a reason.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "../headless.h"
#include "platform/asset_file.h"
#include "platform/picture.h"
#include "platform/sound.h"
#include "platform/stream_window.h"
#include "scratch_assets.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out{path, std::ios::binary | std::ios::trunc};
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in{path, std::ios::binary};
    return {std::istreambuf_iterator<char>{in}, {}};
}

// The message a load threw, or none when it succeeded.
template <typename Load>
std::optional<std::string> refusal(Load load) {
    try {
        load();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return std::nullopt;
}

// The surface as a PNG, made by SDL_image.
Bytes png_of(const SurfacePtr& surface) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / "bubbletide-edge.png";
    EXPECT_EQ(IMG_SavePNG(surface.get(), path.c_str()), 0) << IMG_GetError();
    Bytes bytes = read_file(path);
    std::filesystem::remove(path);
    return bytes;
}

// A PNG of width x height clear pixels.
Bytes png(int width, int height) {
    return png_of(
        SurfacePtr{SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32)});
}

// A PNG of 64 x rows pixels of a pattern that the compressor codes in literals and in
// matches of many lengths and distances, whose header says it has `claimed`
// rows (its checksum then no longer matches: the pixel data is measured before the decoder
// sees it).
Bytes png_rows_claimed(int rows, std::uint32_t claimed) {
    const SurfacePtr surface{
        SDL_CreateRGBSurfaceWithFormat(0, 64, rows, 32, SDL_PIXELFORMAT_RGBA32)};
    for (int y = 0; y < rows; ++y) {
        auto* row =
            static_cast<std::uint8_t*>(surface->pixels) + std::ptrdiff_t{y} * surface->pitch;
        for (int x = 0; x < 4 * 64; ++x) {
            row[x] = static_cast<std::uint8_t>((x / (1 + y % 7)) * 37 + (x * y) % 11);
        }
    }
    Bytes bytes = png_of(surface);
    const std::uint32_t big_rows = SDL_SwapBE32(claimed);
    std::memcpy(&bytes[20], &big_rows, 4);
    return bytes;
}

// A 1 x 1 PNG whose header claims width x height (its checksum no longer matches: the size is
// checked before anything else is).
Bytes png_claiming(std::uint32_t width, std::uint32_t height) {
    Bytes bytes = png(1, 1);
    const std::uint32_t big_width = SDL_SwapBE32(width);
    const std::uint32_t big_height = SDL_SwapBE32(height);
    std::memcpy(&bytes[16], &big_width, 4);
    std::memcpy(&bytes[20], &big_height, 4);
    return bytes;
}

// A PNG chunk: its length, type, data and checksum.
Bytes png_chunk(const char* type, const Bytes& data) {
    Bytes chunk(8);
    const std::uint32_t length = SDL_SwapBE32(static_cast<std::uint32_t>(data.size()));
    std::memcpy(chunk.data(), &length, 4);
    std::memcpy(&chunk[4], type, 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    const std::uint32_t checksum = SDL_SwapBE32(SDL_crc32(0, &chunk[4], chunk.size() - 4));
    chunk.resize(chunk.size() + 4);
    std::memcpy(&chunk[chunk.size() - 4], &checksum, 4);
    return chunk;
}

// A PNG of width x height pixels of RGBA, interlaced or not, whose pixel data is `inflated`
// zero bytes, stored uncompressed: the bytes its data inflates to are exactly these, where a
// compressor would choose its own codes.
Bytes png_inflating_to(std::uint32_t width, std::uint32_t height, bool interlaced,
                       std::size_t inflated) {
    Bytes header(13, 0);
    const std::uint32_t big_width = SDL_SwapBE32(width);
    const std::uint32_t big_height = SDL_SwapBE32(height);
    std::memcpy(header.data(), &big_width, 4);
    std::memcpy(&header[4], &big_height, 4);
    header[8] = 8;  // bits a channel
    header[9] = 6;  // RGBA
    header[12] = interlaced ? 1 : 0;
    // The zlib header, one final stored block, and the Adler-32 of zeros.
    Bytes data{0x78,
               0x01,
               0x01,
               static_cast<std::uint8_t>(inflated),
               static_cast<std::uint8_t>(inflated >> 8),
               static_cast<std::uint8_t>(~inflated),
               static_cast<std::uint8_t>(~inflated >> 8)};
    data.resize(data.size() + inflated, 0);
    const std::uint32_t adler =
        SDL_SwapBE32(static_cast<std::uint32_t>(inflated % 65521) << 16 | 1);
    data.resize(data.size() + 4);
    std::memcpy(&data[data.size() - 4], &adler, 4);
    Bytes file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const Bytes& chunk :
         {png_chunk("IHDR", header), png_chunk("IDAT", data), png_chunk("IEND", {})}) {
        file.insert(file.end(), chunk.begin(), chunk.end());
    }
    return file;
}

// The PNG with a chunk of its own before the end chunk, that makes it `size` bytes long.
Bytes png_of_size(Bytes file, std::size_t size) {
    constexpr std::size_t END_CHUNK = 12;
    constexpr std::size_t CHUNK_FRAME = 12;
    const Bytes padding = png_chunk("buBt", Bytes(size - file.size() - CHUNK_FRAME, 0));
    file.insert(file.end() - END_CHUNK, padding.begin(), padding.end());
    return file;
}

class PictureEdges : public Headless {};

constexpr std::size_t LARGEST_FILE = std::size_t{4} << 20;

TEST_F(PictureEdges, TakesOneTo2048PixelsASideOfPngAloneInflatingToNoMoreThanItNeeds) {
    const ScratchAssets scratch;
    const std::string path = scratch.file("fish.png").string();
    const std::string size_refusal = " pixels: the game takes pictures of 1 to 2048 pixels a side";
    const std::string gif = "GIF89a";
    const std::string cut_short =
        "the picture is cut short: a part of it runs past the end of the file";
    const Bytes tiny = png(1, 1);
    Bytes damaged_signature = tiny;
    damaged_signature[1] = 'Q';
    const struct {
        const char* name;
        Bytes file;
        std::optional<std::string> reason;
    } cases[] = {
        {"widest", png(2048, 1), std::nullopt},
        {"tallest", png(1, 2048), std::nullopt},
        {"too wide", png_claiming(2049, 1), "it claims 2049 x 1" + size_refusal},
        {"too tall", png_claiming(1, 2049), "it claims 1 x 2049" + size_refusal},
        {"no width", png_claiming(0, 1), "it claims 0 x 1" + size_refusal},
        {"no height", png_claiming(1, 0), "it claims 1 x 0" + size_refusal},
        {"largest claim", png_claiming(0xFFFFFFFF, 0xFFFFFFFF),
         "it claims 4294967295 x 4294967295" + size_refusal},
        {"a GIF", Bytes(gif.begin(), gif.end()), "not a PNG picture"},
        {"the signature alone", Bytes(tiny.begin(), tiny.begin() + 8), "not a PNG picture"},
        {"the signature damaged, the header whole", damaged_signature, "not a PNG picture"},
        {"its last byte cut", Bytes(tiny.begin(), tiny.end() - 1), cut_short},
        {"no end chunk", Bytes(tiny.begin(), tiny.end() - 12), cut_short},
        // The pixel data of a 3 x 3 picture of RGBA: each row's filter byte and 12 bytes; in
        // Adam7's seven passes, rows of 1, 0, 0, 1, 2, 1 and 3 pixels (5 rows in all: 42 bytes).
        {"pixels that fill it", png_inflating_to(3, 3, false, 39), std::nullopt},
        {"a byte more", png_inflating_to(3, 3, false, 40),
         "its pixel data inflates past the 39 bytes a 3 x 3 picture needs"},
        {"interlaced, pixels that fill it", png_inflating_to(3, 3, true, 42), std::nullopt},
        {"interlaced, a byte more", png_inflating_to(3, 3, true, 43),
         "its pixel data inflates past the 42 bytes a 3 x 3 picture needs"},
        // A compressor's own codes: 64 rows of 257 bytes, and the same said to be a row short.
        {"compressed", png_rows_claimed(64, 64), std::nullopt},
        {"compressed, a row more", png_rows_claimed(64, 63),
         "its pixel data inflates past the 16191 bytes a 64 x 63 picture needs"},
        {"largest file", png_of_size(tiny, LARGEST_FILE), std::nullopt},
        {"a byte larger", png_of_size(tiny, LARGEST_FILE + 1),
         std::to_string(LARGEST_FILE + 1) +
             " bytes: the game takes picture files of at most 4194304 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(path, c.file);
        const std::optional<std::string> got = refusal([&] {
            // A picture taken is decoded at the size its header gives.
            const Picture picture = load_picture(path);
            std::uint32_t width = 0;
            std::uint32_t height = 0;
            std::memcpy(&width, &c.file[16], 4);
            std::memcpy(&height, &c.file[20], 4);
            EXPECT_EQ(picture->w, static_cast<int>(SDL_SwapBE32(width)));
            EXPECT_EQ(picture->h, static_cast<int>(SDL_SwapBE32(height)));
        });
        EXPECT_EQ(
            got, c.reason ? std::optional{"cannot open " + path + ": " + *c.reason} : std::nullopt);
    }
}

// A RIFF WAVE file of samples of `bits`: a format chunk of `encoding` (with the extensible
// format's subformat when given), then a data chunk of data_bytes zeros.
Bytes wave(std::uint16_t encoding, std::uint16_t channels, std::uint32_t rate,
           std::size_t data_bytes, std::optional<std::uint16_t> subformat = std::nullopt,
           std::uint16_t bits = 16) {
    Bytes out;
    const auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    };
    const auto text = [&](const char* four) {
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<std::uint8_t>(four[i]));
        }
    };
    const std::uint32_t format_bytes = subformat ? 40 : 16;
    text("RIFF");
    put(static_cast<std::uint32_t>(4 + 8 + format_bytes + 8 + data_bytes), 4);
    text("WAVE");
    text("fmt ");
    put(format_bytes, 4);
    put(encoding, 2);
    put(channels, 2);
    put(rate, 4);
    put(rate * channels * bits / 8, 4);
    put(channels * bits / 8U, 2);
    put(bits, 2);
    if (subformat) {
        put(22, 2);
        put(16, 2);
        put(0, 4);
        put(*subformat, 2);
        // The rest of the subformat's GUID.
        const std::array<std::uint8_t, 14> guid{0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        out.insert(out.end(), guid.begin(), guid.end());
    }
    text("data");
    put(static_cast<std::uint32_t>(data_bytes), 4);
    out.resize(out.size() + data_bytes, 0);
    return out;
}

constexpr std::size_t LONGEST_SOUND = std::size_t{8} << 20;
constexpr std::size_t WAVE_HEADERS = 44;

class SoundEdges : public Headless {};

TEST_F(SoundEdges, TakesIntegerMonoOrStereoAt8To192KHzOfAtMost8MBAnd10Seconds) {
    const ScratchAssets scratch;
    const std::string path = scratch.file("swim.wav").string();
    const std::string rates = " Hz, is not one of 8000 to 192000 Hz";
    const std::string longest = " s of sound: the game takes sound effects of at most 10 s";
    // The sound data of a file of the largest size.
    const std::size_t richest = LONGEST_SOUND - WAVE_HEADERS;
    const std::optional<std::uint16_t> plain;
    const struct {
        const char* name;
        Bytes file;
        std::optional<std::string> reason;
    } cases[] = {
        {"lowest rate", wave(1, 1, 8000, 800), std::nullopt},
        {"below it", wave(1, 1, 7999, 800), "its sample rate, 7999" + rates},
        {"highest rate", wave(1, 2, 192000, 800), std::nullopt},
        {"above it", wave(1, 2, 192001, 800), "its sample rate, 192001" + rates},
        {"three channels", wave(1, 3, 44100, 800),
         "3 channels: the game plays mono and stereo sounds"},
        {"extensible, integer", wave(0xFFFE, 2, 44100, 800, 1), std::nullopt},
        {"extensible, floating point", wave(0xFFFE, 2, 44100, 800, 3),
         "not integer PCM: the game plays no compressed or floating-point sound"},
        {"largest", wave(1, 2, 192000, richest, plain, 32), std::nullopt},
        {"a byte larger", wave(1, 2, 192000, richest + 1, plain, 32),
         "too long for a sound effect"},
        // Ten seconds, and a sample more, of the sounds the mixer converts the most of and of
        // the least: 8-bit mono at 8 kHz, and 16-bit stereo at 192 kHz.
        {"ten seconds, 8 kHz", wave(1, 1, 8000, 80000, plain, 8), std::nullopt},
        {"a sample longer, 8 kHz", wave(1, 1, 8000, 80001, plain, 8), "10.1" + longest},
        {"ten seconds, 192 kHz", wave(1, 2, 192000, 7680000), std::nullopt},
        {"a sample longer, 192 kHz", wave(1, 2, 192000, 7680004), "10.1" + longest},
        {"the 8 MB of 8-bit mono at 8 kHz", wave(1, 1, 8000, richest, plain, 8),
         "1048.6" + longest},
        {"no RIFF header", Bytes{'R', 'I', 'F', 'F'}, "not a WAV sound the game can play"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(path, c.file);
        const std::optional<std::string> got = refusal([&] { load_sound(path); });
        EXPECT_EQ(
            got, c.reason ? std::optional{"cannot open " + path + ": " + *c.reason} : std::nullopt);
    }
}

// A device, a pipe or a directory in an asset's place is refused before anything reads it: a
// link to /dev/zero would be read without end, and a pipe would block the game at its opening.
TEST_F(SoundEdges, NoRegularFileIsNeverRead) {
    const ScratchAssets scratch;
    const std::filesystem::path path = scratch.file("swim.wav");
    const std::string not_regular = "not a regular file (a device or a pipe)";
    const struct {
        const char* name;
        void (*make)(const std::filesystem::path&);
        std::string reason;
    } cases[] = {
        {"link to /dev/zero",
         [](const std::filesystem::path& at) { std::filesystem::create_symlink("/dev/zero", at); },
         not_regular},
        {"named pipe",
         [](const std::filesystem::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); },
         not_regular},
        {"directory",
         [](const std::filesystem::path& at) { std::filesystem::create_directory(at); },
         "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(path);
        c.make(path);
        EXPECT_EQ(refusal([&] { load_sound(path.string()); }),
                  "cannot open " + path.string() + ": " + c.reason);
    }
}

// The reason for every refusal, whatever a library gave or a loader threw.
TEST(AssetErrors, NameTheFileWithAReason) {
    EXPECT_STREQ(asset_error("assets/fish.png", "").what(),
                 "cannot open assets/fish.png: damaged, or not the kind of file its name says");
    EXPECT_STREQ(asset_error("assets/fish.png", "Unsupported").what(),
                 "cannot open assets/fish.png: Unsupported");
    const ScratchAssets scratch;
    const std::string path = scratch.file("swim.wav").string();
    const auto thrown = [&](auto exception) {
        return refusal([&] { load_asset(path, [&](AssetFile&) -> int { throw exception; }); });
    };
    EXPECT_EQ(thrown(std::bad_alloc{}), "cannot open " + path + ": out of memory");
    EXPECT_EQ(thrown(std::runtime_error{"cannot draw"}), "cannot open " + path + ": cannot draw");
    EXPECT_EQ(thrown(asset_error(path, "its own")), "cannot open " + path + ": its own");
}

// A window's reads and seeks stop at its ends: the bytes around it are never read through it.
TEST(StreamWindow, ReadsNothingOutsideItsStretch) {
    const std::array<std::uint8_t, 8> file{0, 1, 2, 3, 4, 5, 6, 7};
    const RWopsPtr window =
        stream_window(RWopsPtr{SDL_RWFromConstMem(file.data(), file.size())}, 2, 6);
    ASSERT_TRUE(window);
    EXPECT_EQ(SDL_RWsize(window.get()), 4);
    std::array<std::uint8_t, 8> got{};
    EXPECT_EQ(SDL_RWread(window.get(), got.data(), 1, got.size()), 4U);
    EXPECT_EQ(got, (std::array<std::uint8_t, 8>{2, 3, 4, 5, 0, 0, 0, 0}));
    EXPECT_EQ(SDL_RWread(window.get(), got.data(), 1, 1), 0U);
    // Near the end, only what is left, in whole items.
    EXPECT_EQ(SDL_RWseek(window.get(), -1, RW_SEEK_END), 3);
    got.fill(9);
    EXPECT_EQ(SDL_RWread(window.get(), got.data(), 1, 4), 1U);
    EXPECT_EQ(got[0], 5);
    EXPECT_EQ(got[1], 9);
    EXPECT_EQ(SDL_RWseek(window.get(), 1, RW_SEEK_SET), 1);
    EXPECT_EQ(SDL_RWread(window.get(), got.data(), 2, 4), 1U);
    EXPECT_EQ(SDL_RWseek(window.get(), -1, RW_SEEK_SET), -1);
}

}  // namespace
