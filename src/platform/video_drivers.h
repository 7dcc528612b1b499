// Which of SDL's video drivers the game lets SDL try when nobody asked for one by name.
#pragma once

#include <string>

// Whether libwayland could find a display to connect to, from the variables it reads itself:
// a socket handed over by the compositor, a display given by its absolute path, or a runtime
// directory to look for one in. Null means unset.
bool wayland_reachable(const char* wayland_socket, const char* wayland_display,
                       const char* runtime_dir);

// Why SDL's Wayland driver must not be started on the display libwayland would connect to, or
// empty: an SDL older than 2.32 (Debian 12's 2.26) crashes on a compositor that offers no seat.
std::string wayland_refusal();

// SDL's own drivers in SDL's own order, comma-separated, as SDL_HINT_VIDEODRIVER takes them,
// without the two that must not be tried: the offscreen driver, which draws into memory (the
// game would run, music and all, in a window nobody can see), and Wayland where no Wayland
// display can be reached, since libwayland would print a complaint beside the game's one line,
// or where it is refused (wayland_refusal(), given).
std::string video_drivers_to_try(bool wayland_refused = false);
