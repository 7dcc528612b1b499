// The music's loading, at the edge between the game and whichever SDL_mixer it runs on: the
// release builds' own, patched, and Debian's, which the game cannot mend. Both get the same
// stream, the file's run of MPEG frames and nothing else, so that no tag of any kind, wherever
// it sits in the file, ever reaches a tag reader.
#include "platform/music.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/asset_file.h"
#include "platform/stream_window.h"

namespace {

constexpr Sint64 HEADER_BYTES = 4;
// A run of frames this long begins the sound: a tag's bytes may hold a frame header by chance,
// but hardly four that each give the next one's place.
constexpr int FRAMES_TO_BEGIN = 4;
// The sound begins within this many bytes, past the largest tag a player's file has (a cover's
// picture included): a file of gigabytes without a frame is refused in a moment, not searched.
constexpr Sint64 LATEST_START = Sint64{64} << 20;

// An MPEG audio frame's header: its length, header included, and what every frame of one
// stream shares (version, layer, sample rate, and one channel or two).
struct Frame {
    Sint64 length;
    unsigned stream;
};

// The frame whose header is `header`, or none when it is no frame header: eleven set bits of
// frame sync, then no reserved or free-format field. MPEG 2.5, an extension of layer III alone,
// is taken only in layer III: Debian's decoder plays its layer I and the release's refuses it,
// and no encoder writes it.
std::optional<Frame> frame_of(const std::array<Uint8, HEADER_BYTES>& header) {
    const unsigned version = (header[1] >> 3U) & 3U;  // 0: 2.5, 2: 2, 3: 1
    const unsigned layer = (header[1] >> 1U) & 3U;    // 1: III, 2: II, 3: I
    const unsigned bitrate_index = header[2] >> 4U;
    const unsigned rate_index = (header[2] >> 2U) & 3U;
    if (header[0] != 0xFF || (header[1] & 0xE0U) != 0xE0U || version == 1 || layer == 0 ||
        (version == 0 && layer != 1) || bitrate_index == 0 || bitrate_index == 15 ||
        rate_index == 3 || (header[3] & 3U) == 2) {
        return std::nullopt;
    }
    // In kbit/s, by MPEG-1 or not, then by layer I, II, III.
    constexpr std::array<std::array<std::array<Sint64, 15>, 3>, 2> BITRATES{{
        {{{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
          {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
          {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}},
        {{{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
          {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
          {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}}},
    }};
    constexpr std::array<Sint64, 3> MPEG1_RATES{44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    const Sint64 rate = MPEG1_RATES.at(rate_index) >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const Sint64 bits_per_second =
        1000 * BITRATES.at(mpeg1 ? 1 : 0).at(3 - layer).at(bitrate_index);
    const Sint64 padding = (header[2] >> 1U) & 1U;
    Sint64 length = 0;
    if (layer == 3) {
        length = (12 * bits_per_second / rate + padding) * 4;
    } else {
        const Sint64 samples_by_8 = (layer == 1 && !mpeg1) ? 72 : 144;
        length = samples_by_8 * bits_per_second / rate + padding;
    }
    // A stream keeps its number of channels: Debian's decoder stops at a frame that changes it,
    // where the release's plays on, so a change ends the run for both.
    const unsigned mono = (header[3] >> 6U) == 3U ? 1U : 0U;
    return Frame{length, (header[1] & 0xFEU) << 8U | rate_index << 1U | mono};
}

// The file read through a buffer, so that walking it a few bytes at a time stays cheap.
class BufferedFile {
  public:
    BufferedFile(SDL_RWops* file, Sint64 size) : file(file), file_size(size) {}

    Sint64 size() const { return file_size; }

    // Whether the file's bytes at `at` are `text`.
    bool holds(Sint64 at, std::string_view text) {
        const Uint8* bytes = bytes_at(at, static_cast<Sint64>(text.size()));
        return bytes != nullptr && std::memcmp(bytes, text.data(), text.size()) == 0;
    }

    // The frame whose header is at `at`, or none.
    std::optional<Frame> frame_at(Sint64 at) {
        const Uint8* bytes = bytes_at(at, HEADER_BYTES);
        if (bytes == nullptr) {
            return std::nullopt;
        }
        std::array<Uint8, HEADER_BYTES> header{};
        std::memcpy(header.data(), bytes, header.size());
        return frame_of(header);
    }

  private:
    // The file's `count` bytes at `at`, from the buffer, refilled from `at` on when they are not
    // all in it; null when the file does not hold them all.
    const Uint8* bytes_at(Sint64 at, Sint64 count) {
        if (at < 0 || at > file_size - count) {
            return nullptr;
        }
        if (at < start || at + count > start + static_cast<Sint64>(held)) {
            start = at;
            held = SDL_RWseek(file, at, RW_SEEK_SET) == at
                       ? SDL_RWread(file, buffer.data(), 1, buffer.size())
                       : 0;
            if (static_cast<Sint64>(held) < count) {
                return nullptr;
            }
        }
        return buffer.data() + (at - start);
    }

    SDL_RWops* file;
    Sint64 file_size;
    std::vector<Uint8> buffer = std::vector<Uint8>(std::size_t{64} << 10);
    Sint64 start = 0;
    std::size_t held = 0;
};

// The run of whole frames of one stream that begins at `at` (empty when none does), and how
// many frames it holds.
MusicSound frame_run(BufferedFile& file, Sint64 at, int& frames) {
    MusicSound run{at, at};
    frames = 0;
    const std::optional<Frame> first = file.frame_at(at);
    for (std::optional<Frame> frame = first;
         frame && frame->stream == first->stream && run.end + frame->length <= file.size();
         frame = file.frame_at(run.end)) {
        run.end += frame->length;
        ++frames;
    }
    return run;
}

// Whether the stream would end, at `end`, in what a tag reader takes for a tag: the readers of
// the mixers and of libmpg123 look for ID3v1, APE, Lyrics3, MusicMatch and ID3v2 footers there,
// and a frame's own bytes may be anything, a tag's too.
bool ends_like_a_tag(BufferedFile& file, Sint64 end) {
    return file.holds(end - 128, "TAG") || file.holds(end - 32, "APETAGEX") ||
           file.holds(end - 9, "LYRICS200") || file.holds(end - 9, "LYRICSEND") ||
           file.holds(end - 10, "3DI") || file.holds(end - 48, "Brava Software Inc.");
}

// The end of the run's last frame that ends like no tag and has at least FRAMES_TO_BEGIN
// frames up to it; the run's start when none does. One walk of the run, however many frames
// at its end look like tags.
Sint64 last_untagged_end(BufferedFile& file, MusicSound run) {
    Sint64 untagged = run.start;
    int frames = 0;
    for (Sint64 at = run.start; at < run.end;) {
        at += file.frame_at(at)->length;
        if (++frames >= FRAMES_TO_BEGIN && !ends_like_a_tag(file, at)) {
            untagged = at;
        }
    }
    return untagged;
}

}  // namespace

std::optional<MusicSound> music_sound(SDL_RWops* stream) {
    BufferedFile file{stream, SDL_RWsize(stream)};
    for (Sint64 at = 0; at <= std::min(file.size() - HEADER_BYTES, LATEST_START); ++at) {
        int frames = 0;
        const MusicSound run = frame_run(file, at, frames);
        if (frames < FRAMES_TO_BEGIN) {
            continue;
        }
        const Sint64 untagged =
            ends_like_a_tag(file, run.end) ? last_untagged_end(file, run) : run.end;
        if (untagged > run.start) {
            return MusicSound{run.start, untagged};
        }
        // A run begun at any later frame of this one has the same frame ends, so none could do
        // better: the search goes on past it, not through it frame by frame.
        at = run.end - 1;
    }
    return std::nullopt;
}

Music load_music(const std::string& relative_path) {
    return load_asset(relative_path, [](AssetFile& file) {
        const std::optional<MusicSound> sound = music_sound(file.stream.get());
        if (!sound) {
            throw asset_error(file.path, "not MP3 audio: it holds no run of MPEG frames");
        }
        RWopsPtr stream = stream_window(std::move(file.stream), sound->start, sound->end);
        if (!stream) {
            throw asset_error(file.path, SDL_GetError());
        }
        SDL_ClearError();
        MusicPtr music{Mix_LoadMUSType_RW(stream.release(), MUS_MP3, 1)};
        if (!music) {
            throw asset_error(file.path, Mix_GetError());
        }
        return music;
    });
}
