// The game's frame loop with the drawing left out: the same media layer, window, assets,
// event handling, presentation and pacing as main(), so its processor use is the floor
// under the game's own. session_probe runs it beside the game.
#include <SDL.h>

#include <cstdio>
#include <exception>

#include "constants.h"
#include "frame_clock.h"
#include "game.h"
#include "media.h"
#include "sdl_handles.h"

int main() {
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
