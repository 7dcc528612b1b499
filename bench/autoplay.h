// A round of play driven without a keyboard, frame by frame through the game's own frame,
// each frame timed on its own.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "autopilot.h"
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
    Game& game;
    SDL_Surface* screen;
    // The playtest's pilot (tests/autopilot.h). Should it crash, the next frame starts a
    // new round.
    Autopilot pilot;
};
