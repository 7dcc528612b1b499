// The files the game loads, each named once: the game loads them by these paths (relative to
// the directory resource_path finds), and the tests read this list to check every file and to
// break each in turn.
#pragma once

#include <algorithm>
#include <array>

inline constexpr const char* FONT_FILE = "assets/NanumGothicCoding-Bold.ttf";
inline constexpr const char* MUSIC_FILE = "assets/bgm.mp3";
inline constexpr const char* FISH_PICTURE = "assets/fish.png";
inline constexpr const char* SWIM_SOUND = "assets/swim.wav";
// Every column hangs or stands this picture opposite one of the alternates.
inline constexpr const char* LONG_PIPE = "assets/pipe01.png";
inline constexpr std::array<const char*, 5> ALTERNATE_PIPES = {
    "assets/pipe02.png", "assets/pipe03.png", "assets/pipe04.png",
    "assets/pipe05.png", "assets/pipe06.png",
};

// Every one of them, in the order the game first loads them (an alternate only when a column
// draws it).
inline constexpr auto ALL_ASSETS = [] {
    constexpr std::array<const char*, 5> loaded_first = {FONT_FILE, MUSIC_FILE, FISH_PICTURE,
                                                         SWIM_SOUND, LONG_PIPE};
    std::array<const char*, loaded_first.size() + ALTERNATE_PIPES.size()> all{};
    std::copy(ALTERNATE_PIPES.begin(), ALTERNATE_PIPES.end(),
              std::copy(loaded_first.begin(), loaded_first.end(), all.begin()));
    return all;
}();
