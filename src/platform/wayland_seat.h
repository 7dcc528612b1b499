// Asking the Wayland compositor whether it offers a seat (a keyboard, a pointer), before SDL's
// Wayland driver starts: SDL 2.26's driver dereferences the seat it expects and crashes where
// there is none.
#pragma once

#include <optional>

// Connects to the display libwayland would (WAYLAND_DISPLAY in XDG_RUNTIME_DIR), reads the
// globals it advertises and disconnects. Nothing where it cannot be asked: no libwayland-client
// to load, no display to connect to, a socket handed over (WAYLAND_SOCKET, good for one
// connection only, which must be SDL's), or a system without Wayland at all.
std::optional<bool> wayland_offers_seat();
