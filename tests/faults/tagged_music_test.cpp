// The music's tags, whole or damaged, around the game's own music: the decoder must be handed
// the sound alone, so that no tag ever reaches the mixer's tag readers (which read past their
// buffers on frames of over 1 KB), and a damaged tag must be refused with its reason.
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "../headless.h"
#include "platform/music.h"
#include "scratch_assets.h"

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

const std::string LONG_ARTIST(3000, 'a');

struct TagCase {
    const char* name;
    Bytes before;
    Bytes after;
    // The reason the music is refused for, or none when it plays.
    const char* refusal;
};

void PrintTo(const TagCase& c, std::ostream* out) {
    *out << c.name;
}

std::vector<TagCase> tag_cases() {
    return {
        {"LongFrame", id3v2(3, 0, LONG_ARTIST), {}, nullptr},
        {"Version24WithFooter", id3v2(4, 0x10, LONG_ARTIST), {}, nullptr},
        {"TwoTags", id3v2(3, 0, "Tide") + id3v2(2, 0, "Tide"), {}, nullptr},
        {"TrailingApeAndId3v1", {}, ape() + id3v1(), nullptr},
        {"TagPastTheEnd",
         id3v2(3, 0, "Tide", 0x0FFFFFFF),
         {},
         "its ID3v2 tag claims 268435465 bytes, past the end of the file"},
        {"UnknownVersion",
         id3v2(5, 0, "Tide"),
         {},
         "its ID3v2 tag is of a version no decoder knows (2.5)"},
        {"FlagsOfNoVersion",
         id3v2(3, 0x10, "Tide"),
         {},
         "its ID3v2 tag is damaged: flags no version 2.3 tag has"},
        {"ApeTagPastTheStart",
         {},
         ape(0x7FFFFFFF),
         "its APE tag claims 2147483647 bytes, more than the file has"},
        {"JunkBeforeTheSound",
         text("junk"),
         {},
         "not MP3 audio: no MPEG frame where its sound should begin"},
    };
}

class TaggedMusic : public Headless, public ::testing::WithParamInterface<TagCase> {};

TEST_P(TaggedMusic, PlaysTheSoundAloneOrIsRefusedWithItsReason) {
    const TagCase& c = GetParam();
    const ScratchAssets scratch;
    const std::string path = scratch.file("bgm.mp3").string();
    std::ifstream in{path, std::ios::binary};
    const Bytes music{std::istreambuf_iterator<char>{in}, {}};
    in.close();
    const double plain_duration = Mix_MusicDuration(load_music(path).get());
    {
        std::ofstream out{path, std::ios::binary | std::ios::trunc};
        const Bytes tagged = c.before + music + c.after;
        out.write(reinterpret_cast<const char*>(tagged.data()),
                  static_cast<std::streamsize>(tagged.size()));
    }
    if (c.refusal != nullptr) {
        try {
            load_music(path);
            FAIL() << "the music was taken";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), "cannot open " + path + ": " + c.refusal);
        }
        return;
    }
    const MusicPtr loaded = load_music(path);
    // The decoder read no tag: it was never shown one.
    EXPECT_STREQ(Mix_GetMusicArtistTag(loaded.get()), "");
    // And it was shown all of the sound and nothing else.
    EXPECT_DOUBLE_EQ(Mix_MusicDuration(loaded.get()), plain_duration);
}

INSTANTIATE_TEST_SUITE_P(Tags, TaggedMusic, ::testing::ValuesIn(tag_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
