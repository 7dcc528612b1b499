// Loading a sound effect for the mixer.
#include "platform/sound.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/asset_file.h"
#include "platform/byte_order.h"

namespace {

constexpr std::size_t RIFF_HEADER = 12;
constexpr std::size_t CHUNK_HEADER = 8;
// The longest sound file the game takes: more than a minute of CD-quality sound, and short
// enough that the mixer's conversion of it, at up to some fifty times its size in an int,
// always fits.
constexpr std::size_t LONGEST_SOUND = std::size_t{8} << 20;

// The file's bytes, up to one past the longest sound the game takes: no size it declares is
// trusted, and a file longer than that is refused without reading the rest.
std::vector<Uint8> read_start(SDL_RWops* file) {
    std::vector<Uint8> bytes;
    constexpr std::size_t STEP = std::size_t{64} << 10;
    for (std::size_t read = STEP; read != 0 && bytes.size() <= LONGEST_SOUND;) {
        const std::size_t at = bytes.size();
        const std::size_t wanted = std::min(STEP, LONGEST_SOUND + 1 - at);
        bytes.resize(at + wanted);
        read = SDL_RWread(file, bytes.data() + at, 1, wanted);
        bytes.resize(at + read);
    }
    return bytes;
}

bool is_riff_wave(const std::vector<Uint8>& bytes) {
    const auto text = [&](std::size_t at) {
        return std::string_view{reinterpret_cast<const char*>(bytes.data() + at), 4};
    };
    return bytes.size() >= RIFF_HEADER && text(0) == "RIFF" && text(8) == "WAVE";
}

// The sounds the game plays: integer PCM, mono or stereo, at 8 to 192 kHz. The mixer sizes
// the buffer it converts a sound into with an int, which a sound of a very low rate overflows;
// SDL's conversion stores the samples of more than two channels misaligned, and turns a
// floating-point sample that is not a number into an integer, both undefined.
constexpr unsigned PCM = 1;
constexpr unsigned EXTENSIBLE = 0xFFFE;
constexpr Uint32 LOWEST_RATE = 8000;
constexpr Uint32 HIGHEST_RATE = 192000;
// The longest sound effect the game takes, in time: the mixer holds a sound converted to its
// own rate and format, and SDL's conversion passes through floating point at the larger of the
// two rates, so its cost follows the sound's length far more than its file's. 8 MB of 8-bit
// mono at 8 kHz, some 17 minutes, took 448 MB to convert; with ten seconds of the costliest
// kind (16-bit stereo at 192 kHz) the whole game peaks under 50 MB.
constexpr Uint32 LONGEST_SECONDS = 10;

// SDL reserves as much memory as a WAV file's RIFF and chunk headers declare before it reads
// what is really there: a file of a few hundred bytes can ask for gigabytes. Each declared
// length is cut here to what the file holds, which is exactly what SDL goes on to read from a
// cut file anyway. The format chunk is checked on the way: returns what is wrong with a sound
// the game cannot play (its encoding, its channels, its rate), or nothing.
std::string bound_lengths_and_check_format(std::vector<Uint8>& wave) {
    const auto size = static_cast<Uint32>(wave.size());
    if (little_endian32(&wave[4]) > size - CHUNK_HEADER) {
        set_little_endian32(&wave[4], size - CHUNK_HEADER);
    }
    Uint32 rate = 0;
    Uint32 frame_bytes = 0;
    std::optional<Uint32> data_bytes;
    for (std::size_t at = RIFF_HEADER; at + CHUNK_HEADER <= wave.size();) {
        const std::size_t left = wave.size() - at - CHUNK_HEADER;
        Uint32 declared = little_endian32(&wave[at + 4]);
        if (declared > left) {
            declared = static_cast<Uint32>(left);
            set_little_endian32(&wave[at + 4], declared);
        }
        constexpr std::size_t CHANNELS_AT = 2;
        constexpr std::size_t RATE_AT = 4;
        constexpr std::size_t BITS_AT = 14;
        constexpr std::size_t SUBFORMAT_AT = 24;
        if (std::memcmp(&wave[at], "data", 4) == 0 && !data_bytes) {
            data_bytes = declared;
        }
        if (std::memcmp(&wave[at], "fmt ", 4) == 0 && declared >= RATE_AT + 4) {
            const Uint8* format = &wave[at + CHUNK_HEADER];
            const auto sixteen_bits = [&](std::size_t offset) {
                return static_cast<unsigned>(format[offset] | format[offset + 1] << 8U);
            };
            // Plain integer PCM, or the same in the extensible format's wrapping.
            const unsigned encoding = sixteen_bits(0);
            if (encoding != PCM && (encoding != EXTENSIBLE || declared < SUBFORMAT_AT + 2 ||
                                    sixteen_bits(SUBFORMAT_AT) != PCM)) {
                return "not integer PCM: the game plays no compressed or floating-point sound";
            }
            const unsigned channels = sixteen_bits(CHANNELS_AT);
            if (channels != 1 && channels != 2) {
                return std::to_string(channels) +
                       " channels: the game plays mono and stereo sounds";
            }
            rate = little_endian32(format + RATE_AT);
            if (rate < LOWEST_RATE || rate > HIGHEST_RATE) {
                return "its sample rate, " + std::to_string(rate) + " Hz, is not one of " +
                       std::to_string(LOWEST_RATE) + " to " + std::to_string(HIGHEST_RATE) + " Hz";
            }
            if (declared >= BITS_AT + 2) {
                frame_bytes = channels * std::max(1U, (sixteen_bits(BITS_AT) + 7) / 8);
            }
        }
        // Chunks are padded to an even length.
        at += CHUNK_HEADER + declared + (declared % 2);
    }
    if (data_bytes && frame_bytes != 0 && *data_bytes / frame_bytes > LONGEST_SECONDS * rate) {
        // Rounded up: a sound refused is longer than the longest taken.
        const Uint64 frames = *data_bytes / frame_bytes;
        const auto tenths = static_cast<Uint32>((Uint64{10} * frames + rate - 1) / rate);
        return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) +
               " s of sound: the game takes sound effects of at most " +
               std::to_string(LONGEST_SECONDS) + " s";
    }
    return {};
}

using WavSamples = std::unique_ptr<Uint8, SdlFree<SDL_FreeWAV>>;

// SDL converts a sound to the mixer's format through floating point with each processor's own
// vector instructions, which round differently: a mono sound widened to the mixer's stereo
// comes out one step apart in most samples on x86 and on ARM. Where widening is all the
// conversion had to do, it is redone here exactly: each sample of the file on both sides.
void widen_exactly(Mix_Chunk& sound, SDL_RWops* file) {
    int rate = 0;
    Uint16 format = 0;
    int channels = 0;
    if (Mix_QuerySpec(&rate, &format, &channels) == 0 || channels != 2 ||
        SDL_RWseek(file, 0, RW_SEEK_SET) != 0) {
        return;
    }
    SDL_AudioSpec spec{};
    Uint8* decoded = nullptr;
    Uint32 length = 0;
    if (SDL_LoadWAV_RW(file, 0, &spec, &decoded, &length) == nullptr) {
        return;
    }
    const WavSamples samples{decoded};
    const std::size_t sample_bytes = SDL_AUDIO_BITSIZE(format) / 8;
    if (spec.freq != rate || spec.format != format || spec.channels != 1 ||
        sound.alen != 2 * length || length % sample_bytes != 0) {
        return;
    }
    Uint8* out = sound.abuf;
    for (std::size_t at = 0; at < length; at += sample_bytes) {
        std::memcpy(out, samples.get() + at, sample_bytes);
        std::memcpy(out + sample_bytes, samples.get() + at, sample_bytes);
        out += 2 * sample_bytes;
    }
}

}  // namespace

Sound load_sound(const std::string& relative_path) {
    return load_asset(relative_path, [](AssetFile& file) {
        std::vector<Uint8> wave = read_start(file.stream.get());
        if (wave.size() > LONGEST_SOUND) {
            throw asset_error(file.path, "too long for a sound effect");
        }
        if (!is_riff_wave(wave)) {
            // The mixer would take it for another kind of sound, or for music, and read it
            // with decoders the game never meant to use on its sound.
            throw asset_error(file.path, "not a WAV sound the game can play");
        }
        if (const std::string problem = bound_lengths_and_check_format(wave); !problem.empty()) {
            throw asset_error(file.path, problem.c_str());
        }
        file.stream.reset(SDL_RWFromConstMem(wave.data(), static_cast<int>(wave.size())));
        if (!file.stream) {
            throw asset_error(file.path, SDL_GetError());
        }
        SDL_ClearError();
        ChunkPtr sound{Mix_LoadWAV_RW(file.stream.get(), 0)};
        if (!sound) {
            throw asset_error(file.path, Mix_GetError());
        }
        widen_exactly(*sound, file.stream.get());
        return sound;
    });
}
