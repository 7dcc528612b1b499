// The X server's side of a running game: the windows it creates, the moment each of its
// frames reaches the server (a DAMAGE event per update of the window), what a pixel of the
// window shows, and key presses sent through XTEST as if typed.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

using SteadyClock = std::chrono::steady_clock;

class XWatch {
  public:
    // Connects to $DISPLAY and watches the root window for new windows. Throws when there is
    // no display or it lacks the DAMAGE or XTEST extension.
    XWatch();
    ~XWatch();
    XWatch(const XWatch&) = delete;
    XWatch& operator=(const XWatch&) = delete;

    // Forgets the windows seen so far; call before starting the next program.
    void forget_windows();

    // Handles events until the next damage to a watched window arrives and returns the time
    // it was read, or nothing once deadline has passed.
    std::optional<SteadyClock::time_point> next_damage(SteadyClock::time_point deadline);

    // The pixel at (x, y) of the mapped window as 0xRRGGBB, or nothing without one.
    std::optional<std::uint32_t> pixel(int x, int y);

    // A press and release of the space bar, delivered to the focused window.
    void press_space();

  private:
    void handle(XEvent& event);

    Display* display;
    int damage_event_base = 0;
    // Every top-level window created since forget_windows, each with a damage object.
    std::vector<Window> windows;
    // The one that was mapped: the game's window.
    Window shown = 0;
};
