// Where the game draws: a play frame is taken down as a list of fills and pictures and then
// written only where it can differ from the frame written before it, which the screen still
// holds; the menu is drawn straight over whatever the screen shows. The canvas also keeps the
// areas written since the window last showed the screen, so that a present shows only those.
#pragma once

#include <SDL.h>

#include <vector>

#include "constants.h"

// One thing a frame draws: a picture with its top-left corner at (rect.x, rect.y), or the
// area rect filled with color.
struct DrawStep {
    SDL_Surface* picture;  // nullptr for a fill
    SDL_Rect rect;         // a picture's place and size, or the area filled
    Color color;           // a fill's
    // Whether the picture had been painted by this canvas before this frame, so that it is the
    // very picture an earlier step at its address showed, not another made there since.
    bool known;
};

class Canvas {
  public:
    Canvas();

    // Starts a frame that draws the whole picture, the background first. Nothing reaches the
    // screen before paint().
    void begin_frame(SDL_Surface* target);
    // Starts drawing over whatever the screen shows: every fill and picture is written at
    // once, and the screen no longer holds a frame this canvas knows.
    void begin_overlay(SDL_Surface* target);
    void fill(const SDL_Rect& area, Color color);
    // The picture's pixels must not change once it is drawn: a new picture is made instead.
    void draw(SDL_Surface* picture, const SDL_Rect& at);
    // Writes the frame begun last: where a step differs from the same step of the frame
    // painted before (where both were and are), or everywhere when the screen may hold
    // anything else.
    void paint();
    // What the next present has to show, clipped to the screen: every area written since the
    // last present, or the whole screen when the window may show anything else. Perhaps none.
    const std::vector<SDL_Rect>& to_show();
    // The window now shows the screen as it stands.
    void shown();

    SDL_Surface* screen = nullptr;
    bool overlay = false;
    // The frame being drawn, and the frame the screen shows as far as this canvas knows:
    // empty after an overlay and before the first frame.
    std::vector<DrawStep> steps;
    std::vector<DrawStep> painted;
    // The surface painted was painted on. It is also marked, through its userdata, as painted
    // by this canvas, as is every picture painted: a surface made anew (a window's when the
    // window changes size, a picture where an old one was freed) carries no mark even where it
    // takes the old one's address.
    SDL_Surface* painted_on = nullptr;
    // Where the frame being painted differs from the one before, reused from frame to frame.
    std::vector<SDL_Rect> changes;
    // Areas written since the last present, and whether the window may show anything but
    // the screen at that present: true until the first, and once the window lost its picture
    // (another window lay over it).
    std::vector<SDL_Rect> unshown;
    bool window_stale = true;
    // The surface the window last showed, marked like painted_on.
    SDL_Surface* shown_on = nullptr;

  private:
    bool screen_shows_painted() const;
    void find_changes();
    void write_steps(const SDL_Rect& area) const;
    void unshow(const SDL_Rect& area);
};
