// Loading a sound effect for the mixer.
#include "sound.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstddef>
#include <cstring>
#include <memory>

#include "asset_file.h"
#include "media.h"

namespace {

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

ChunkPtr load_sound(const std::string& relative_path) {
    AssetFile file = open_asset(relative_path);
    ChunkPtr sound{Mix_LoadWAV_RW(file.stream.get(), 0)};
    if (!sound) {
        throw media_error("cannot open " + file.path, Mix_GetError());
    }
    widen_exactly(*sound, file.stream.get());
    return sound;
}
