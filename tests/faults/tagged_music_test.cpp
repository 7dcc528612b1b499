// The music's tags, whole or damaged, of every kind and wherever they sit, around the game's own
// music: the decoder must be handed its frames alone, so that no tag ever reaches the mixers'
// tag readers (which read past their buffers on frames of over 1 KB, and on APE tags behind
// Lyrics3 ones), and a file with no run of frames must be refused with its reason.
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "../headless.h"
#include "platform/music.h"
#include "platform/sdl_handles.h"
#include "scratch_assets.h"

// Found by the tests' printing where the type is declared.
void PrintTo(const MusicSound& sound, std::ostream* out) {
    *out << "bytes " << sound.start << " to " << sound.end;
}

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes text(const std::string& s) {
    return {s.begin(), s.end()};
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes big_endian32(std::uint32_t value, int bits_per_byte = 8) {
    Bytes out;
    for (int shift = 3 * bits_per_byte; shift >= 0; shift -= bits_per_byte) {
        out.push_back(static_cast<std::uint8_t>((value >> shift) & ((1U << bits_per_byte) - 1)));
    }
    return out;
}

Bytes little_endian32(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

// An ID3v2 tag of version 2.<version> holding one TPE1 (artist) frame of frame_text, with
// the flags and a declared size of the tag's body given, or its true size.
Bytes id3v2(std::uint8_t version, std::uint8_t flags, const std::string& frame_text,
            std::optional<std::uint32_t> declared = std::nullopt) {
    const Bytes body =
        text("TPE1") +
        big_endian32(static_cast<std::uint32_t>(frame_text.size() + 1), version == 4 ? 7 : 8) +
        Bytes{0, 0, 3} + text(frame_text);
    const std::uint32_t size = declared.value_or(static_cast<std::uint32_t>(body.size()));
    Bytes tag = text("ID3") + Bytes{version, 0, flags} + big_endian32(size, 7) + body;
    if ((flags & 0x10) != 0) {
        tag = tag + text("3DI") + Bytes{version, 0, flags} + big_endian32(size, 7);
    }
    return tag;
}

// An ID3v1 tag naming an artist.
Bytes id3v1() {
    Bytes tag = text("TAG");
    tag.resize(33, 0);
    tag = tag + text("Tide");
    tag.resize(128, 0);
    return tag;
}

// An APE tag (version 2, footer only) whose footer declares `declared` bytes, or its true size.
Bytes ape(std::optional<std::uint32_t> declared = std::nullopt) {
    const Bytes item =
        little_endian32(4) + little_endian32(0) + text("Artist") + Bytes{0} + text("Tide");
    const auto size = static_cast<std::uint32_t>(item.size() + 32);
    return item + text("APETAGEX") + little_endian32(2000) +
           little_endian32(declared.value_or(size)) + little_endian32(1) + little_endian32(0) +
           Bytes(8, 0);
}

// A Lyrics3 v2 tag: its fields, then their size in six digits, then its end mark.
Bytes lyrics3v2() {
    const Bytes fields =
        text("LYRICSBEGIN") + text("IND00002") + text("11") + text("LYR00004") + text("Tide");
    const std::string size = std::to_string(fields.size());
    return fields + text(std::string(6 - size.size(), '0') + size) + text("LYRICS200");
}

// A header of an MPEG-1 layer III frame of 128 kbit/s at 44.1 kHz, 417 bytes long; `frames`
// of them with zeros for their sound, each giving the next one's place.
const Bytes FRAME_HEADER{0xFF, 0xFB, 0x90, 0x64};
constexpr std::size_t FRAME_BYTES = 417;

Bytes silent_frames(int frames, const Bytes& header = FRAME_HEADER,
                    std::size_t bytes = FRAME_BYTES) {
    Bytes run;
    for (int i = 0; i < frames; ++i) {
        Bytes frame = header;
        frame.resize(bytes, 0);
        run = run + frame;
    }
    return run;
}

const std::string LONG_ARTIST(3000, 'a');
// A tag of version 2.4 with a footer, at the end of a file, claims 2^28 bytes.
constexpr std::uint32_t LARGEST_TAG = 0x0FFFFFFF;

struct TagCase {
    const char* name;
    Bytes before;
    Bytes after;
};

void PrintTo(const TagCase& c, std::ostream* out) {
    *out << c.name;
}

// Each tag must leave the sound exactly as the untagged file's, however damaged the tag.
std::vector<TagCase> tag_cases() {
    return {
        {"LongFrame", id3v2(3, 0, LONG_ARTIST), {}},
        {"Version24WithFooter", id3v2(4, 0x10, LONG_ARTIST), {}},
        {"TwoTags", id3v2(3, 0, "Tide") + id3v2(2, 0, "Tide"), {}},
        {"TrailingApeAndId3v1", {}, ape() + id3v1()},
        {"ApeBehindLyrics3", {}, ape() + lyrics3v2() + id3v1()},
        {"Id3v2AtTheEndClaimingTheMost", {}, id3v2(4, 0x10, "Tide", LARGEST_TAG)},
        {"TagPastTheEnd", id3v2(3, 0, "Tide", LARGEST_TAG), {}},
        {"UnknownVersion", id3v2(5, 0, "Tide"), {}},
        {"FlagsOfNoVersion", id3v2(3, 0x10, "Tide"), {}},
        {"ApeTagPastTheStart", {}, ape(0x7FFFFFFF)},
        {"JunkBeforeTheSound", text("junk"), {}},
        // Frame headers in a tag that are no run long enough to begin the sound: one, and
        // three that each give the next one's place.
        {"StraySyncInATag", id3v2(3, 0, "\xFF\xFB\x90\x64"), {}},
        {"ThreeFramesInATag", id3v2(3, 0, "Tide") + silent_frames(3) + text("junk"), {}},
        // A frame cut short at the end is the decoder's to see no more than the tag after it.
        {"CutFrameThenTag", {}, Bytes(FRAME_HEADER.begin(), FRAME_HEADER.end()) + id3v1()},
    };
}

class TaggedMusic : public Headless, public ::testing::WithParamInterface<TagCase> {};

void write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream out{path, std::ios::binary | std::ios::trunc};
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

TEST_P(TaggedMusic, PlaysTheSoundAlone) {
    const TagCase& c = GetParam();
    const ScratchAssets scratch;
    const std::string path = scratch.file("bgm.mp3").string();
    std::ifstream in{path, std::ios::binary};
    const Bytes music{std::istreambuf_iterator<char>{in}, {}};
    in.close();
    const double plain_duration = Mix_MusicDuration(load_music(path).get());
    write_file(path, c.before + music + c.after);
    const MusicPtr loaded = load_music(path);
    // The decoder read no tag: it was never shown one.
    EXPECT_STREQ(Mix_GetMusicArtistTag(loaded.get()), "");
    // And it was shown all of the sound and nothing else.
    EXPECT_DOUBLE_EQ(Mix_MusicDuration(loaded.get()), plain_duration);
}

INSTANTIATE_TEST_SUITE_P(Tags, TaggedMusic, ::testing::ValuesIn(tag_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A frame's bytes may be anything, a tag's too: a last frame ending in an ID3v1 tag's bytes is
// left out of the sound, so that no tag reader at the end of the stream finds the tag.
class FramesLikeATag : public Headless {};

TEST_F(FramesLikeATag, AreNotReadAsATag) {
    const ScratchAssets scratch;
    const std::string path = scratch.file("bgm.mp3").string();
    Bytes last = silent_frames(1);
    last.resize(FRAME_BYTES - id3v1().size());
    write_file(path, silent_frames(4) + last + id3v1());
    EXPECT_STREQ(Mix_GetMusicArtistTag(load_music(path).get()), "");
    // Frames like these that the decoder then cannot play made Debian's mixer leak the tags it
    // had read from them (the leak checker of the sanitized tree sees it).
    std::filesystem::copy_file(BUBBLETIDE_REPRODUCERS_DIR "/frames-ending-in-an-id3v1-tag.mp3",
                               path, std::filesystem::copy_options::overwrite_existing);
    EXPECT_THROW(load_music(path), std::runtime_error);
}

// What the decoder is handed of a file of `bytes`: its sound's stretch, or none.
std::optional<MusicSound> sound_of(const Bytes& bytes) {
    const RWopsPtr stream{SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()))};
    return music_sound(stream.get());
}

// Every kind of frame the walk takes, by the length its header gives, and the headers it
// takes for none: six frames of a kind, each the length its header would give, are handed to
// the decoder whole, or not at all.
TEST(MusicFrames, AreWalkedByTheLengthTheirHeaderGives) {
    const struct {
        const char* name;
        Bytes header;
        std::size_t length;
        bool taken;
    } kinds[] = {
        {"MPEG-1 layer III, 128 kbit/s, 44.1 kHz", FRAME_HEADER, FRAME_BYTES, true},
        {"the same, padded by a byte", {0xFF, 0xFB, 0x92, 0x64}, FRAME_BYTES + 1, true},
        {"the same, mono", {0xFF, 0xFB, 0x90, 0xC4}, FRAME_BYTES, true},
        {"MPEG-2 layer III, 64 kbit/s, 22.05 kHz", {0xFF, 0xF3, 0x80, 0x64}, 208, true},
        {"MPEG-2.5 layer III, 64 kbit/s, 8 kHz", {0xFF, 0xE3, 0x88, 0x64}, 576, true},
        {"the same, padded by a byte", {0xFF, 0xE3, 0x8A, 0x64}, 577, true},
        {"MPEG-2.5 layer III, 8 kbit/s, 11.025 kHz", {0xFF, 0xE3, 0x10, 0x64}, 52, true},
        {"MPEG-1 layer II, 128 kbit/s, 44.1 kHz", {0xFF, 0xFD, 0x80, 0x64}, 417, true},
        {"MPEG-1 layer I, 128 kbit/s, 44.1 kHz", {0xFF, 0xFF, 0x40, 0x64}, 136, true},
        // Layer I is counted in slots of four bytes, its padding too.
        {"the same, padded by a slot", {0xFF, 0xFF, 0x42, 0x64}, 140, true},
        {"MPEG-2 layer I, 128 kbit/s, 22.05 kHz", {0xFF, 0xF7, 0x80, 0x64}, 276, true},
        {"the same, padded by a slot", {0xFF, 0xF7, 0x82, 0x64}, 280, true},
        // MPEG-2.5 is layer III's alone; the two builds' decoders disagreed on the others. Their
        // lengths are those of MPEG-2's layers at a quarter of the rate.
        {"MPEG-2.5 layer I, 128 kbit/s, 8 kHz", {0xFF, 0xE7, 0x88, 0x64}, 768, false},
        {"MPEG-2.5 layer II, 64 kbit/s, 8 kHz", {0xFF, 0xE5, 0x88, 0x64}, 1152, false},
        // The game's own kind of frame, but for one field.
        {"the reserved emphasis", {0xFF, 0xFB, 0x90, 0x66}, FRAME_BYTES, false},
        {"the reserved version", {0xFF, 0xEB, 0x90, 0x64}, FRAME_BYTES, false},
        {"the reserved layer", {0xFF, 0xF9, 0x90, 0x64}, FRAME_BYTES, false},
        {"free format", {0xFF, 0xFB, 0x00, 0x64}, FRAME_BYTES, false},
        {"the bad bitrate", {0xFF, 0xFB, 0xF0, 0x64}, FRAME_BYTES, false},
        {"the reserved sample rate", {0xFF, 0xFB, 0x9C, 0x64}, FRAME_BYTES, false},
    };
    constexpr int FRAMES = 6;
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const Bytes frames = silent_frames(FRAMES, kind.header, kind.length);
        const std::optional<MusicSound> expected =
            kind.taken ? std::optional{MusicSound{0, static_cast<Sint64>(frames.size())}}
                       : std::nullopt;
        EXPECT_EQ(sound_of(frames), expected);
    }
}

// A run's frames are of one stream: one version, layer, sample rate and number of channels.
// Frames that change from stereo to mono are stopped at, in every build (the release's
// decoder played them, Debian's refused them).
TEST(MusicFrames, OfOneStreamAlone) {
    const Bytes mono{0xFF, 0xFB, 0x90, 0xC4};
    const Bytes joint_stereo{0xFF, 0xFB, 0x90, 0x44};
    const Bytes dual_channel{0xFF, 0xFB, 0x90, 0x84};
    Bytes alternating;
    for (int i = 0; i < 4; ++i) {
        alternating = alternating + silent_frames(1) + silent_frames(1, mono);
    }
    EXPECT_EQ(sound_of(alternating), std::nullopt);
    EXPECT_EQ(sound_of(silent_frames(4) + silent_frames(4, mono)), (MusicSound{0, 4 * 417}));
    // Stereo of every kind is one stream: two channels.
    EXPECT_EQ(sound_of(silent_frames(2) + silent_frames(2, joint_stereo) +
                       silent_frames(2, dual_channel)),
              (MusicSound{0, 6 * 417}));
}

// The marks of every tag that a reader looks for at the end of what it is given, each at its
// place from the end: a run whose last frames end in one is handed over without them.
TEST(MusicFrames, EndingLikeATagAreLeftOut) {
    const struct {
        const char* name;
        std::string mark;
        std::size_t from_end;
    } marks[] = {
        {"ID3v1", "TAG", 128},          {"APE", "APETAGEX", 32},
        {"Lyrics3 v2", "LYRICS200", 9}, {"Lyrics3 v1", "LYRICSEND", 9},
        {"ID3v2 footer", "3DI", 10},    {"MusicMatch", "Brava Software Inc.", 48},
    };
    for (const auto& [name, mark, from_end] : marks) {
        SCOPED_TRACE(name);
        Bytes tagged = silent_frames(1);
        std::copy(mark.begin(), mark.end(), tagged.end() - static_cast<std::ptrdiff_t>(from_end));
        // The last frame, the last two, and every frame but the first four.
        EXPECT_EQ(sound_of(silent_frames(5) + tagged), (MusicSound{0, 5 * 417}));
        EXPECT_EQ(sound_of(silent_frames(5) + tagged + tagged), (MusicSound{0, 5 * 417}));
        Bytes run = silent_frames(4);
        for (int i = 0; i < 50; ++i) {
            run = run + tagged;
        }
        EXPECT_EQ(sound_of(run), (MusicSound{0, 4 * 417}));
        // A mark a byte before its place is a frame's own bytes.
        Bytes off = silent_frames(1);
        std::copy(mark.begin(), mark.end(), off.end() - static_cast<std::ptrdiff_t>(from_end) - 1);
        EXPECT_EQ(sound_of(silent_frames(5) + off), (MusicSound{0, 6 * 417}));
    }
}

class MusicWithoutASound : public Headless {};

// The sound begins with a run of four frames of one stream, whatever their kind: three are
// refused, as is any file with none, whatever tags it holds.
TEST_F(MusicWithoutASound, IsRefusedUnlessARunOfFramesBeginsIt) {
    const ScratchAssets scratch;
    const std::string path = scratch.file("bgm.mp3").string();
    const std::string refusal =
        "cannot open " + path + ": not MP3 audio: it holds no run of MPEG frames";
    const Bytes FOUR_FRAMES = silent_frames(4);
    const std::vector<std::pair<Bytes, bool>> files = {
        {FOUR_FRAMES, true},
        // Frames of other lengths: padded by a byte; of MPEG-2 layer III at 64 kbit/s and
        // 22.05 kHz; of MPEG-1 layer II and layer I at 128 kbit/s and 44.1 kHz.
        {silent_frames(4, {0xFF, 0xFB, 0x92, 0x64}, FRAME_BYTES + 1), true},
        {silent_frames(4, {0xFF, 0xF3, 0x80, 0x64}, 208), true},
        {silent_frames(4, {0xFF, 0xFD, 0x80, 0x64}, 417), true},
        {silent_frames(4, {0xFF, 0xFF, 0x40, 0x64}, 136), true},
        // Four that each give the next one's place, but of two streams.
        {silent_frames(2) + silent_frames(2, {0xFF, 0xF3, 0x80, 0x64}, 208), false},
        {silent_frames(3), false},
        {id3v2(3, 0, "Tide") + silent_frames(3) + id3v1(), false},
        // The fourth frame cut by one byte.
        {Bytes(FOUR_FRAMES.begin(), FOUR_FRAMES.end() - 1), false},
        {id3v2(4, 0x10, "Tide") + ape() + lyrics3v2() + id3v1(), false},
        {{}, false},
    };
    // Taken, or refused for that reason.
    const auto expect_taken = [&](bool taken) {
        try {
            load_music(path);
            EXPECT_TRUE(taken);
        } catch (const std::runtime_error& error) {
            EXPECT_FALSE(taken);
            EXPECT_EQ(error.what(), refusal);
        }
    };
    for (const auto& [bytes, taken] : files) {
        SCOPED_TRACE(bytes.size());
        write_file(path, bytes);
        expect_taken(taken);
    }
    // The sound begins within the first 64 MB: the files are sparse, holes up to their frames.
    constexpr std::uintmax_t LATEST_START = std::uintmax_t{64} << 20;
    for (const auto& [start, taken] : std::vector<std::pair<std::uintmax_t, bool>>{
             {LATEST_START, true}, {LATEST_START + 1, false}}) {
        SCOPED_TRACE(start);
        write_file(path, {});
        std::filesystem::resize_file(path, start);
        std::ofstream out{path, std::ios::binary | std::ios::app};
        out.write(reinterpret_cast<const char*>(FOUR_FRAMES.data()),
                  static_cast<std::streamsize>(FOUR_FRAMES.size()));
        out.close();
        expect_taken(taken);
    }
}

}  // namespace
