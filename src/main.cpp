// Entry point: brings up the media layer, opens the window and runs the one frame loop.
#include <SDL.h>

#include <exception>
#include <vector>

#include "game/canvas.h"
#include "game/constants.h"
#include "game/frame_clock.h"
#include "game/game.h"
#include "platform/fatal_error.h"
#include "platform/media.h"
#include "platform/sdl_handles.h"
#include "platform/window_icon.h"

namespace {

// Shows the window only what the frame wrote: a play frame changes a few narrow strips, the
// menu after its first frame nothing at all, and in the browser above all a present costs by
// the pixel.
void present(SDL_Window& window, Canvas& canvas) {
    const std::vector<SDL_Rect>& areas = canvas.to_show();
    if (!areas.empty() &&
        SDL_UpdateWindowSurfaceRects(&window, areas.data(), static_cast<int>(areas.size())) != 0) {
        throw media_error("cannot present the window", SDL_GetError());
    }
    canvas.shown();
}

// The window's surface as it stands. Should the window have changed size (a tiling window
// manager may impose one even on a window of fixed size), SDL makes it a new surface here,
// and the game has heard of it among the events.
SDL_Surface* window_surface(SDL_Window& window) {
    SDL_Surface* screen = SDL_GetWindowSurface(&window);
    if (screen == nullptr) {
        throw media_error("cannot get the window surface", SDL_GetError());
    }
    return screen;
}

}  // namespace

// SDL's own form of main: in the Windows build SDL2main's WinMain calls it.
int main(int /*argc*/, char* /*argv*/[]) {
    try {
        const Media media;
        // Without this hint SDL presents the window surface through OpenGL, which costs
        // far more than copying a plain software surface.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        const WindowPtr window{SDL_CreateWindow("Bubbletide", SDL_WINDOWPOS_CENTERED,
                                                SDL_WINDOWPOS_CENTERED, SCREEN_WIDTH, SCREEN_HEIGHT,
                                                0)};
        if (!window) {
            throw media_error("cannot open the window", SDL_GetError());
        }
        set_window_icon(*window);
        FrameClock clock;
        Game game;

        bool done = false;
        while (!done) {
            // The surface is taken only after the events: SDL renews it while handling them
            // when the window changed size, and refuses to present the one it replaced.
            done = game.run_frame([&window] { return window_surface(*window); });
            present(*window, game.canvas);
            clock.tick(FPS);
        }
        return 0;
    } catch (const std::exception& error) {
        // Everything acquired has been released by now; only the message is left to give.
        report_fatal_error(error.what());
        return 1;
    }
}
