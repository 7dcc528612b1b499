// Brings up and shuts down the media layer.
#include "platform/media.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <string>

#include "platform/audio_drivers.h"
#include "platform/video_drivers.h"

// Each start-up step is checked first, and only then is its quit function stored in the matching
// guard. If a later step throws, the guards already built are destroyed in reverse, and those
// still holding null do nothing.
Media::Media() {
    if (SDL_Init(SDL_INIT_TIMER) != 0) {
        throw media_error("cannot initialise SDL", SDL_GetError());
    }
    sdl.shut_down = SDL_Quit;
    // Unless a driver is asked for by name (as the tests ask for "dummy"), SDL tries only the
    // drivers that can show the window here.
    const char* requested_driver = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    // An empty hint counts as no request, the same as an unset one.
    const bool driver_requested = requested_driver != nullptr && *requested_driver != '\0';
    const std::string wayland_refused = driver_requested ? "" : wayland_refusal();
    const std::string drivers = video_drivers_to_try(!wayland_refused.empty());
    if (!driver_requested) {
        // SDL reads this hint while starting video, so it must be set before the call below.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
    // Video needs no guard of its own, because SDL_Quit also shuts down every subsystem.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        const std::string found_none =
            "no display found (SDL tried " + drivers + ")" +
            (wayland_refused.empty() ? "" : "; not Wayland: " + wayland_refused);
        throw media_error("cannot initialise video",
                          driver_requested ? SDL_GetError() : found_none.c_str());
    }
    // IMG_Init returns the set of loaded formats, not zero for success, so the PNG bit is tested.
    if ((IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) == 0) {
        throw media_error("cannot initialise PNG loading", IMG_GetError());
    }
    image.shut_down = IMG_Quit;
    if ((Mix_Init(MIX_INIT_MP3) & MIX_INIT_MP3) == 0) {
        throw media_error("cannot initialise MP3 decoding", Mix_GetError());
    }
    mixer.shut_down = Mix_Quit;
    open_audio_output();
    audio.shut_down = Mix_CloseAudio;
    if (TTF_Init() != 0) {
        throw media_error("cannot initialise font rendering", TTF_GetError());
    }
    fonts.shut_down = TTF_Quit;
}
