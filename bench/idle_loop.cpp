// The game's frame loop with the drawing left out: the same media layer, window, assets,
// event handling, presentation and pacing as main(), so its processor use is the floor
// under the game's own. session_probe runs it beside the game, once silent as the menu is and
// once with the game's music playing (idle_loop --music), as it plays throughout a round.
#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdio>
#include <exception>
#include <string>

#include "game/constants.h"
#include "game/frame_clock.h"
#include "game/game.h"
#include "platform/media.h"
#include "platform/sdl_handles.h"

int main(int argc, char** argv) {
    const bool music = argc == 2 && std::string{argv[1]} == "--music";
    if (argc > 2 || (argc == 2 && !music)) {
        std::fprintf(stderr, "usage: idle_loop [--music]\n");
        return 2;
    }
    try {
        const Media media;
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        const WindowPtr window{SDL_CreateWindow("Bubbletide idle loop", SDL_WINDOWPOS_CENTERED,
                                                SDL_WINDOWPOS_CENTERED, SCREEN_WIDTH, SCREEN_HEIGHT,
                                                0)};
        if (!window || SDL_GetWindowSurface(window.get()) == nullptr) {
            throw media_error("cannot open the window", SDL_GetError());
        }
        FrameClock clock;
        Game game;
        if (music && Mix_PlayMusic(game.music.get(), -1) != 0) {
            throw media_error("cannot play the music", Mix_GetError());
        }
        while (!game.process_events()) {
            if (SDL_UpdateWindowSurface(window.get()) != 0) {
                throw media_error("cannot present the window", SDL_GetError());
            }
            clock.tick(FPS);
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "idle_loop: %s\n", error.what());
        return 1;
    }
}
