// Where the game draws. Each frame is taken down as a list of fills and pictures and written at
// paint(): a play frame only where it can differ from the frame the screen holds, the menu over
// whatever the screen shows, and not at all where the screen already shows just that. The
// canvas also keeps the areas written since the window last showed the screen, so that a
// present shows only those.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "game/constants.h"
#include "platform/picture.h"

class Canvas {
  public:
    Canvas();

    // Starts a frame that draws the whole screen, the background first.
    void begin_frame(SDL_Surface* target);
    // Starts a frame drawn over whatever the screen shows.
    void begin_overlay(SDL_Surface* target);
    // Nothing reaches the screen before paint(). A picture is told from every other by its
    // serial number, so one made where another was freed is never taken for it.
    void fill(const SDL_Rect& area, Color color);
    void draw(const Picture& picture, const SDL_Rect& at);
    // Writes the frame begun last onto its target, which nothing else writes to between
    // frames. A frame that draws the whole screen is written where it differs from the frame
    // painted before it on the same target, or whole where that target may hold anything
    // else. An overlay is written whole, except over the very same overlay painted last on
    // the same target, when each of its pictures lies on one of its fills: drawing it again
    // could change no pixel, so nothing is written.
    void paint();

    // The window may show anything, and the surface SDL gives for it may be a new one: after
    // another window lay over ours, or a change of the window's size (SDL then makes the
    // surface anew, perhaps at the old one's address). The next frame is written whole and
    // the next present shows the whole screen.
    void window_changed();
    // What the next present has to show, clipped to the screen: every area written since the
    // last present, or the whole screen when the window may show anything else (before the
    // first present, after window_changed(), on another target than the last shown). Perhaps
    // none: then nothing need be presented.
    const std::vector<SDL_Rect>& to_show() const;
    // The window now shows the screen as it stands.
    void shown();

  private:
    // One thing a frame draws: the picture with that serial number (0 for a fill) with its
    // top-left corner at (rect.x, rect.y), or the area rect filled with color.
    struct Step {
        SDL_Surface* picture;
        std::uint64_t serial;
        SDL_Rect rect;
        Color color;
    };

    void paint_whole(bool holds_painted);
    void paint_overlay(bool holds_painted);
    bool shows_overlay_already() const;
    void find_changes();
    void change(const Step* before, const Step* now);
    void write_steps(const SDL_Rect& area) const;
    void unshow(const SDL_Rect& area);

    SDL_Surface* screen = nullptr;
    bool overlay = false;
    // The frame being taken down, and the frame painted last: what the screen holds, if it
    // is painted_on. painted_on is nullptr once the canvas no longer knows.
    std::vector<Step> steps;
    std::vector<Step> painted;
    bool painted_overlay = false;
    SDL_Surface* painted_on = nullptr;
    // Where the frame being painted differs from the one before, reused from frame to frame.
    std::vector<SDL_Rect> changes;
    // Areas written since the last present, and the surface the window showed at it, nullptr
    // when the window may show anything.
    std::vector<SDL_Rect> unshown;
    SDL_Surface* shown_on = nullptr;
};
