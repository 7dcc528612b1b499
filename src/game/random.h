// The one random source of the process. Pipes draw their pictures and arrangement from
// it, the pipe stream its spacing; tests can reseed it to replay a run.
#pragma once

#include <cstdint>

// A uniform pick of an index from 0 to count - 1.
int random_index(int count);

// A fair 0 or 1.
int random_coin();

// A uniform pick from first, first + step, ... up to but not including last.
int random_step(int first, int last, int step);

// Restarts the sequence from a fixed seed, so a test can replay the same draws.
void seed_random(std::uint32_t seed);
