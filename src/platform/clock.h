// The system's clock, as the frame clock paces by it: the time in milliseconds, and a wait that
// sleeps rather than spins.
#pragma once

#include <cstdint>

// Milliseconds since some fixed moment before the first call.
std::uint64_t ticks_ms();

// Sleeps for at least milliseconds.
void sleep_ms(std::uint32_t milliseconds);
