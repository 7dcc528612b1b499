// Writes the first seconds of a music file as the game's mixer plays it: decoded by SDL_mixer
// on the game's own audio set-up (platform/audio_format.h: 44.1 kHz, 16-bit stereo), raw, silence
// before the music's first buffer included. The end-to-end tests hold what the game played against
// it.
//
// Usage: music_start MUSIC SECONDS OUTPUT
#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "platform/audio_format.h"
#include "platform/media.h"
#include "platform/sdl_handles.h"

namespace {

constexpr int BYTES_PER_SECOND =
    AUDIO_RATE * AUDIO_CHANNELS * (SDL_AUDIO_BITSIZE(AUDIO_FORMAT) / 8);

// Filled by the mixer's own thread, read by main only once it is full and the mixer has let
// go of it.
struct Capture {
    std::vector<Uint8> bytes;
    std::size_t wanted = 0;
    std::atomic<bool> full{false};
};

void collect(void* data, Uint8* stream, int length) {
    auto& capture = *static_cast<Capture*>(data);
    if (capture.full) {
        return;
    }
    capture.bytes.insert(capture.bytes.end(), stream, stream + length);
    capture.full = capture.bytes.size() >= capture.wanted;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: music_start MUSIC SECONDS OUTPUT\n");
        return 2;
    }
    // The disk driver without its real-time pacing mixes as fast as it can; what it writes
    // is thrown away, since the mixer's own output is taken here.
    if (setenv("SDL_VIDEODRIVER", "dummy", 1) != 0 || setenv("SDL_AUDIODRIVER", "disk", 1) != 0 ||
        setenv("SDL_DISKAUDIOFILE", "/dev/null", 1) != 0 ||
        setenv("SDL_DISKAUDIODELAY", "0", 1) != 0) {
        std::perror("music_start: setenv");
        return 1;
    }
    try {
        const Media media;
        const MusicPtr music{Mix_LoadMUS(argv[1])};
        if (!music) {
            throw media_error(std::string("cannot open ") + argv[1], Mix_GetError());
        }
        Capture capture;
        capture.wanted = static_cast<std::size_t>(std::atof(argv[2]) * BYTES_PER_SECOND);
        Mix_SetPostMix(collect, &capture);
        if (Mix_PlayMusic(music.get(), -1) != 0) {
            throw media_error("cannot play the music", Mix_GetError());
        }
        while (!capture.full) {
            SDL_Delay(1);
        }
        // Taken under the mixer's lock, so the callback is done with the buffer after it.
        Mix_SetPostMix(nullptr, nullptr);
        Mix_HaltMusic();
        std::ofstream out(argv[3], std::ios::binary);
        out.write(reinterpret_cast<const char*>(capture.bytes.data()),
                  static_cast<std::streamsize>(capture.wanted));
        if (!out) {
            throw std::runtime_error(std::string("cannot write ") + argv[3]);
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "music_start: %s\n", error.what());
        return 1;
    }
}
