// The frame clock.
#include "game/frame_clock.h"

#include <utility>

FrameClock::FrameClock(Now now, Sleep sleep)
    : now(std::move(now)), sleep(std::move(sleep)), last_tick_ms(this->now()) {}

void FrameClock::tick(int fps) {
    const std::uint64_t period_ms = 1000 / fps;
    const std::uint64_t elapsed_ms = now() - last_tick_ms;
    if (elapsed_ms < period_ms) {
        sleep(static_cast<std::uint32_t>(period_ms - elapsed_ms));
    }
    // The next frame is measured from when the wait returned, not from when it was due: a
    // sleep that overran makes that one frame longer and is not taken back from the next.
    last_tick_ms = now();
}
