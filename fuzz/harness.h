// What every loader's fuzzing harness shares: the game's media set up once on SDL's dummy
// drivers, and a scratch working directory whose assets/ holds each input in turn, so that
// the game's own loaders open it the way the game does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The media are set up, and the scratch directory made the working directory, once before the
// first input (harness.cpp's LLVMFuzzerInitialize, which every harness shares).

// Writes the input as assets/<name> of the scratch directory and returns the relative path
// the loaders take ("assets/<name>").
std::string put_asset(const std::string& name, const std::uint8_t* data, std::size_t size);
