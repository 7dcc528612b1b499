// The video drivers the game lets SDL try.
#include "platform/video_drivers.h"

#include <SDL.h>

#include <string_view>

bool wayland_reachable(const char* wayland_socket, const char* wayland_display,
                       const char* runtime_dir) {
    const auto absolute = [](const char* path) { return path != nullptr && path[0] == '/'; };
    return wayland_socket != nullptr || absolute(wayland_display) || absolute(runtime_dir);
}

std::string video_drivers_to_try() {
    const bool wayland = wayland_reachable(
        SDL_getenv("WAYLAND_SOCKET"), SDL_getenv("WAYLAND_DISPLAY"), SDL_getenv("XDG_RUNTIME_DIR"));
    std::string drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const std::string_view name = SDL_GetVideoDriver(i);
        // SDL starts dummy and evdev only when they are asked for by name, which this list is
        // not: leaving them out keeps the list to what is really tried.
        if (name == "offscreen" || name == "dummy" || name == "evdev" ||
            (name == "wayland" && !wayland)) {
            continue;
        }
        if (!drivers.empty()) {
            drivers += ',';
        }
        drivers += name;
    }
    return drivers;
}
