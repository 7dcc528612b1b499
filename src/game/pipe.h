// One obstacle column: a pipe hanging from the top and one standing on the floor, with an
// opening between them. It scrolls left and can tell whether it has left the screen and
// whether it touches the fish.
#pragma once

#include <SDL.h>

#include "game/canvas.h"
#include "game/fish.h"
#include "platform/picture.h"

class Pipe {
  public:
    // Loads both pictures from disk (a fresh pair for every column), then places them.
    Pipe();

    // Puts the column just beyond the right edge, with a fair coin deciding which
    // picture hangs from the top.
    void set_pos();
    void update();
    bool out_of_screen() const;
    bool check_crash(const Fish& fish) const;
    void draw(Canvas& screen) const;

    Picture lpipe;
    SDL_Rect lpipe_rect{};
    int lpipe_width = 0;
    int lpipe_height = 0;

    Picture spipe;
    SDL_Rect spipe_rect{};
    int spipe_width = 0;
    int spipe_height = 0;
};
