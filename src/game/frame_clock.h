// Frame pacing: each frame lasts at least 1000 / FPS whole milliseconds, slept away rather
// than spun, so a frame that runs long makes the game slower instead of jumpier.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/clock.h"

class FrameClock {
  public:
    // The time source: what time it is, in milliseconds, and how to wait. The system's by
    // default; a test hands in a fake one to follow the arithmetic.
    using Now = std::function<std::uint64_t()>;
    using Sleep = std::function<void(std::uint32_t milliseconds)>;

    // The first frame is measured from the clock's creation.
    explicit FrameClock(Now now = ticks_ms, Sleep sleep = sleep_ms);

    // Sleeps out what is left of the frame period since the previous call returned.
    void tick(int fps);

    Now now;
    Sleep sleep;
    std::uint64_t last_tick_ms;
};
