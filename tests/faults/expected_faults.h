// What the game must say about each broken asset: the one error it raises, in its own words
// or the libraries' (as Debian 12's SDL2_image, SDL2_mixer and SDL2_ttf put them), or
// nothing for a damaged file that a library still takes and plays on with.
#pragma once

#include <optional>
#include <string>

#include "scratch_assets.h"

// The whole message for asset `name` at full path `path` spoilt by `fault`; no value when
// the game is expected to accept the file.
std::optional<std::string> expected_error(const std::string& name, Fault fault,
                                          const std::string& path);
