// The player's fish: sinks under gravity, kicks upward with a sound on SPACE, and never
// leaves the screen's height.
#pragma once

#include <SDL.h>

#include "game/canvas.h"
#include "platform/picture.h"
#include "platform/sound.h"

class Fish {
  public:
    // Loads the picture, then the sound, and puts the fish at its start position.
    Fish();

    void reset();
    // An upward kick: replaces whatever speed the fish had and plays the swim sound.
    void swim();
    // One frame of motion.
    void update();
    void draw(Canvas& screen) const;

    Picture image;
    Sound sound;
    SDL_Rect rect{};
    int width = 0;
    int height = 0;
    // Pixels per frame, positive downward. Only whole and half values occur, which a
    // double holds exactly.
    double dy = 0.0;
};
