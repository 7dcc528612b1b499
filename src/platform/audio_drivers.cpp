// Opening the mixer's output on a driver that has a device.
#include "platform/audio_drivers.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <string_view>

#include "platform/audio_format.h"
#include "platform/media.h"

namespace {

bool open_mixer() {
    return Mix_OpenAudio(AUDIO_RATE, AUDIO_FORMAT, AUDIO_CHANNELS, AUDIO_CHUNK_SIZE) == 0;
}

}  // namespace

std::vector<std::string> audio_drivers_to_try() {
    std::vector<std::string> drivers;
    for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
        const std::string_view name = SDL_GetAudioDriver(i);
        if (name != "disk" && name != "dummy") {
            drivers.emplace_back(name);
        }
    }
    return drivers;
}

void open_audio_output(const std::vector<std::string>& drivers) {
    std::string reasons;
    for (const std::string& driver : drivers) {
        // Above an empty SDL_AUDIODRIVER too, which would otherwise start SDL's first driver
        // each time; let go again at once, so that the hint is only ever this one start's.
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver.c_str(), SDL_HINT_OVERRIDE);
        const bool started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        if (started && open_mixer()) {
            return;
        }
        reasons += (reasons.empty() ? "" : "; ") + driver + ": " + SDL_GetError();
        if (started) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }
    throw media_error("cannot open audio output",
                      drivers.empty() ? "SDL has no audio driver" : reasons.c_str());
}

void open_audio_output() {
    const char* requested = SDL_GetHint(SDL_HINT_AUDIODRIVER);
    if (requested == nullptr || *requested == '\0') {
        open_audio_output(audio_drivers_to_try());
        return;
    }
    // Asked for by name, the driver is the only one tried, and its two steps keep their
    // own messages.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        throw media_error("cannot initialise audio", SDL_GetError());
    }
    if (!open_mixer()) {
        throw media_error("cannot open audio output", Mix_GetError());
    }
}
