// Reporting the error that ends the game. Called after everything has been released, SDL
// included: the message box needs no initialised subsystem.
#include "platform/fatal_error.h"

#include <SDL.h>

#include <cstdio>
#include <string>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// The page (packaging/web/index.html.in) shows the line in place of the game's canvas.
EM_JS(void, show_on_page, (const char* line), {
    if (Module.showFatalError) {
        Module.showFatalError(UTF8ToString(line));
    }
});
#endif

void report_fatal_error(const char* reason) {
    const std::string line = std::string{"bubbletide: "} + reason;
    std::fprintf(stderr, "%s\n", line.c_str());
#ifdef _WIN32
    // Nothing more can be done if the box cannot be shown either.
    static_cast<void>(
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Bubbletide", line.c_str(), nullptr));
#elif defined(__EMSCRIPTEN__)
    show_on_page(line.c_str());
#endif
}
