// Reporting the error that ends the game. Called after everything has been released, SDL
// included: the message box needs no initialised subsystem.
#include "fatal_error.h"

#include <SDL.h>

#include <cstdio>
#include <string>

void report_fatal_error(const char* reason) {
    const std::string line = std::string{"bubbletide: "} + reason;
    std::fprintf(stderr, "%s\n", line.c_str());
#ifdef _WIN32
    // Nothing more can be done if the box cannot be shown either.
    static_cast<void>(
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Bubbletide", line.c_str(), nullptr));
#endif
}
