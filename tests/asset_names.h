// The game's asset files by their names in assets/, read from the game's own list
// (src/game/assets.h), for the tests that check, copy or break them.
#pragma once

#include <array>
#include <cstddef>

#include "game/assets.h"

// What follows the last '/' of path.
constexpr const char* file_name(const char* path) {
    const char* name = path;
    for (const char* at = path; *at != '\0'; ++at) {
        if (*at == '/') {
            name = at + 1;
        }
    }
    return name;
}

template <std::size_t N>
constexpr std::array<const char*, N> file_names(const std::array<const char*, N>& paths) {
    std::array<const char*, N> names{};
    for (std::size_t i = 0; i < N; ++i) {
        names.at(i) = file_name(paths.at(i));
    }
    return names;
}

// Every file, in the order the game first loads them (the alternate pipes are loaded only when
// drawn).
inline constexpr std::array ASSET_FILES = file_names(ALL_ASSETS);
inline constexpr std::array ALTERNATE_PIPE_FILES = file_names(ALTERNATE_PIPES);
