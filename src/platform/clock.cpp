// The system's clock, on SDL's timer.
#include "platform/clock.h"

#include <SDL.h>

std::uint64_t ticks_ms() {
    return SDL_GetTicks64();
}

void sleep_ms(std::uint32_t milliseconds) {
    SDL_Delay(milliseconds);
}
