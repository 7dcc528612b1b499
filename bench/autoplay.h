// A round of play driven without a keyboard, frame by frame through the game's own frame,
// each frame timed on its own.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "game/game.h"

enum class FrameKind {
    // Two columns alive and none created: the frame a round is mostly made of.
    TwoColumns,
    // A column was created, so two pictures were loaded from disk and decoded.
    NewColumn,
    // Anything else: one column alive, or three for a moment.
    Other,
};

struct TimedFrame {
    FrameKind kind;
    double seconds;
    std::uint64_t allocations;
};

class Autoplay {
  public:
    Autoplay(Game& game, SDL_Surface* screen);

    // One frame of the game's own loop, timed whole: the events (a pilot's SPACE, or a new
    // round after a crash), then the stream's step and the play frame.
    TimedFrame play_frame();

  private:
    // A plain pilot: kick whenever the fish is about to sink below the next opening.
    // It need not be perfect; a crash just starts the next round.
    bool wants_kick() const;

    Game& game;
    SDL_Surface* screen;
};
