// Frame pacing: each frame lasts at least 1000 / FPS whole milliseconds, slept away rather
// than spun, so a frame that runs long makes the game slower instead of jumpier.
#pragma once

#include <cstdint>

class FrameClock {
  public:
    // The first frame is measured from the clock's creation.
    FrameClock();

    // Sleeps out what is left of the frame period since the previous call returned.
    void tick(int fps);

    std::uint64_t last_tick_ms;
};
