// Counts the heap allocations made by the calling thread, so the frame benchmark can show
// that a steady frame allocates nothing.
#pragma once

#include <cstdint>

// How many times this thread has called malloc, calloc or realloc (operator new included,
// since it calls malloc) since it started.
std::uint64_t allocation_count();
