// The video drivers the game lets SDL try.
#include "platform/video_drivers.h"

#include <SDL.h>

#include <string_view>

#include "platform/wayland_seat.h"

bool wayland_reachable(const char* wayland_socket, const char* wayland_display,
                       const char* runtime_dir) {
    const auto absolute = [](const char* path) { return path != nullptr && path[0] == '/'; };
    return wayland_socket != nullptr || absolute(wayland_display) || absolute(runtime_dir);
}

namespace {

bool wayland_reachable_here() {
    return wayland_reachable(SDL_getenv("WAYLAND_SOCKET"), SDL_getenv("WAYLAND_DISPLAY"),
                             SDL_getenv("XDG_RUNTIME_DIR"));
}

}  // namespace

std::string wayland_refusal() {
    SDL_version linked;
    SDL_GetVersion(&linked);
    if (SDL_VERSIONNUM(linked.major, linked.minor, linked.patch) >= SDL_VERSIONNUM(2, 32, 0) ||
        !wayland_reachable_here() || wayland_offers_seat().value_or(true)) {
        return "";
    }
    return "the Wayland compositor offers no seat (no keyboard or pointer), on which SDL " +
           std::to_string(linked.major) + "." + std::to_string(linked.minor) + "." +
           std::to_string(linked.patch) + " cannot start";
}

std::string video_drivers_to_try(bool wayland_refused) {
    const bool wayland = !wayland_refused && wayland_reachable_here();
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
