// The music's loading, at the edge between the game and whichever SDL_mixer it runs on: the
// release builds' own, patched, and Debian's, which the game cannot mend. Both get the same
// stream, the MPEG frames alone, so that no tag in the file ever reaches their tag readers.
#include "platform/music.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/asset_file.h"
#include "platform/media.h"
#include "platform/stream_window.h"

namespace {

constexpr Sint64 ID3V2_HEADER = 10;
constexpr Sint64 ID3V1_TAG = 128;
constexpr Sint64 APE_FOOTER = 32;

// What is wrong with a file that is not the MP3 audio the game plays.
struct NotPlayable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The file's bytes [at, at + N), or false when they are not all there.
template <std::size_t N>
bool read_at(SDL_RWops* file, Sint64 at, std::array<Uint8, N>& bytes) {
    return at >= 0 && SDL_RWseek(file, at, RW_SEEK_SET) == at &&
           SDL_RWread(file, bytes.data(), 1, N) == N;
}

Uint32 little_endian32(const Uint8* bytes) {
    return static_cast<Uint32>(bytes[0]) | static_cast<Uint32>(bytes[1]) << 8 |
           static_cast<Uint32>(bytes[2]) << 16 | static_cast<Uint32>(bytes[3]) << 24;
}

// The stretch of the file that is its sound, tags cut off.
struct Sound {
    Sint64 start;
    Sint64 end;
};

// The end of the ID3v2 tag that starts at `at`, header and footer included, or `at` when none
// starts there. Throws the reason when the tag is damaged.
Sint64 id3v2_tag_end(SDL_RWops* file, Sint64 at, Sint64 file_end) {
    std::array<Uint8, ID3V2_HEADER> header{};
    if (!read_at(file, at, header) || header[0] != 'I' || header[1] != 'D' || header[2] != '3') {
        return at;
    }
    const Uint8 version = header[3];
    // Each version defines the top flag bits only (2.2: two, 2.3: three, 2.4: four, the
    // last of them a footer); the rest must be clear.
    constexpr std::array<Uint8, 3> DEFINED_FLAGS = {0xC0, 0xE0, 0xF0};
    if (version < 2 || version > 4) {
        throw NotPlayable{"its ID3v2 tag is of a version no decoder knows (2." +
                          std::to_string(version) + ")"};
    }
    const Uint8 flags = header[5];
    if ((flags & ~DEFINED_FLAGS.at(version - 2U)) != 0) {
        throw NotPlayable{"its ID3v2 tag is damaged: flags no version 2." +
                          std::to_string(version) + " tag has"};
    }
    Sint64 size = 0;
    for (std::size_t i = 6; i < ID3V2_HEADER; ++i) {
        if (header.at(i) >= 0x80) {
            throw NotPlayable{"its ID3v2 tag is damaged: its size is not a tag size"};
        }
        size = size << 7 | header.at(i);
    }
    const bool footer = (flags & 0x10) != 0;
    const Sint64 end = at + ID3V2_HEADER + size + (footer ? ID3V2_HEADER : 0);
    if (end > file_end) {
        throw NotPlayable{"its ID3v2 tag claims " + std::to_string(end - at) +
                          " bytes, past the end of the file"};
    }
    return end;
}

// The start of a tag that ends the sound at `end` (an ID3v1 tag or an APE tag), or `end` when
// none does. Throws the reason when the tag is damaged.
Sint64 trailing_tag_start(SDL_RWops* file, Sint64 start, Sint64 end) {
    std::array<Uint8, 3> id3v1{};
    if (end - start >= ID3V1_TAG && read_at(file, end - ID3V1_TAG, id3v1) && id3v1[0] == 'T' &&
        id3v1[1] == 'A' && id3v1[2] == 'G') {
        return end - ID3V1_TAG;
    }
    std::array<Uint8, APE_FOOTER> ape{};
    if (end - start < APE_FOOTER || !read_at(file, end - APE_FOOTER, ape) ||
        std::string_view{reinterpret_cast<const char*>(ape.data()), 8} != "APETAGEX") {
        return end;
    }
    // The size counts the items and the footer; a header, when the flags say there is one,
    // comes on top.
    Sint64 size = little_endian32(&ape[12]);
    if ((little_endian32(&ape[20]) & 0x80000000U) != 0) {
        size += APE_FOOTER;
    }
    if (size < APE_FOOTER || size > end - start) {
        throw NotPlayable{"its APE tag claims " + std::to_string(size) +
                          " bytes, more than the file has"};
    }
    return end - size;
}

// Whether an MPEG audio frame begins at `at`: eleven set bits of frame sync.
bool mpeg_frame_at(SDL_RWops* file, Sint64 at) {
    std::array<Uint8, 2> sync{};
    return read_at(file, at, sync) && sync[0] == 0xFF && (sync[1] & 0xE0) == 0xE0;
}

// The sound of the MP3 file of file_end bytes: after every ID3v2 tag at its start, before
// every ID3v1 and APE tag at its end. Throws the reason when a tag is damaged or when no MPEG
// frame begins the sound.
Sound mp3_sound(SDL_RWops* file, Sint64 file_end) {
    Sound sound{0, file_end};
    for (Sint64 next = 0; (next = id3v2_tag_end(file, sound.start, file_end)) != sound.start;) {
        sound.start = next;
    }
    if (!mpeg_frame_at(file, sound.start)) {
        throw NotPlayable{"not MP3 audio: no MPEG frame where its sound should begin"};
    }
    for (Sint64 next = 0; (next = trailing_tag_start(file, sound.start, sound.end)) != sound.end;) {
        sound.end = next;
    }
    return sound;
}

}  // namespace

MusicPtr load_music(const std::string& relative_path) {
    AssetFile file = open_asset(relative_path);
    const Sint64 size = SDL_RWsize(file.stream.get());
    std::array<Uint8, 4> head{};
    // A file whose start cannot be read at all (empty, or no file) is the decoder's to refuse,
    // in its own words: it reads no tag either.
    RWopsPtr stream;
    if (size < 0 || !read_at(file.stream.get(), 0, head)) {
        SDL_RWseek(file.stream.get(), 0, RW_SEEK_SET);
        stream = std::move(file.stream);
    } else {
        Sound sound{};
        try {
            sound = mp3_sound(file.stream.get(), size);
        } catch (const NotPlayable& reason) {
            throw media_error("cannot open " + file.path, reason.what());
        }
        stream = stream_window(std::move(file.stream), sound.start, sound.end);
        if (!stream) {
            throw media_error("cannot open " + file.path, SDL_GetError());
        }
    }
    SDL_ClearError();
    MusicPtr music{Mix_LoadMUSType_RW(stream.release(), MUS_MP3, 1)};
    if (!music) {
        const char* reason = Mix_GetError();
        throw media_error("cannot open " + file.path,
                          *reason != '\0' ? reason : "not music the game can play");
    }
    return music;
}
