// The frame clock.
#include "frame_clock.h"

#include <SDL.h>

// Each tick sleeps out the period, then restarts the measurement for the next.
FrameClock::FrameClock() : last_tick_ms(SDL_GetTicks64()) {}

void FrameClock::tick(int fps) {
    // Integer division: 60 fps gives 16 ms; fps must not be zero.
    const std::uint64_t period_ms = 1000 / fps;
    const std::uint64_t elapsed_ms = SDL_GetTicks64() - last_tick_ms;
    // Without this test the unsigned subtraction below would wrap after a long frame.
    if (elapsed_ms < period_ms) {
        SDL_Delay(static_cast<Uint32>(period_ms - elapsed_ms));
    }
    last_tick_ms = SDL_GetTicks64();
}
