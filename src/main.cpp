// Entry point: brings up the media layer, opens the window and runs the one frame loop.
#include <SDL.h>

#include <exception>

#include "game/canvas.h"
#include "game/constants.h"
#include "game/frame_clock.h"
#include "game/game.h"
#include "platform/fatal_error.h"
#include "platform/media.h"
#include "platform/sdl_handles.h"
#include "platform/window_icon.h"
#include "platform/window_screen.h"

// SDL's own form of main: in the Windows build SDL2main's WinMain calls it.
int main(int /*argc*/, char* /*argv*/[]) {
    try {
        const Media media;
        // Without this hint SDL presents the window surface through OpenGL, which costs
        // far more than copying a plain software surface. Where the video system has no such
        // surface, WindowScreen shows the game's own through a renderer instead.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        const WindowPtr window{SDL_CreateWindow("Bubbletide", SDL_WINDOWPOS_CENTERED,
                                                SDL_WINDOWPOS_CENTERED, SCREEN_WIDTH, SCREEN_HEIGHT,
                                                0)};
        if (!window) {
            throw media_error("cannot open the window", SDL_GetError());
        }
        // Before the icon: a renderer may have SDL make the window anew for OpenGL.
        WindowScreen screen{*window};
        set_window_icon(*window);
        FrameClock clock;
        Game game;

        bool done = false;
        while (!done) {
            done = game.run_frame([&screen] { return screen.surface(); });
            // Only what the frame wrote: a play frame changes a few narrow strips, the menu
            // after its first frame nothing at all, and in the browser above all a present
            // costs by the pixel.
            screen.present(game.canvas.to_show());
            game.canvas.shown();
            clock.tick(FPS);
        }
        return 0;
    } catch (const std::exception& error) {
        // Everything acquired has been released by now; only the message is left to give.
        report_fatal_error(error.what());
        return 1;
    }
}
