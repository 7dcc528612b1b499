// Screen size, frame rate, the colours the game paints with, and every tuning value of play: how
// the fish moves, how fast the columns scroll and where the next one enters. A change of tuning
// is made here alone.
#pragma once

#include "platform/color.h"

inline constexpr int SCREEN_WIDTH = 900;
inline constexpr int SCREEN_HEIGHT = 700;
inline constexpr int FPS = 60;

inline constexpr Color WHITE{255, 255, 255};
inline constexpr Color SEA{80, 180, 220};
inline constexpr Color GROUND{140, 120, 40};
inline constexpr Color DARK_GROUND{70, 60, 20};

// The fish, in pixels and pixels per frame, positive downward. Speeds stay whole or half
// values, which a double holds exactly.
inline constexpr int FISH_START_X = 250;
inline constexpr int FISH_START_Y = 250;
inline constexpr double GRAVITY = 0.5;
inline constexpr double KICK_SPEED = -10.0;
inline constexpr double MAX_FALL_SPEED = 20.0;

// How far a column moves left in each play frame. Every x a column stands at is the screen's
// width less a multiple of it.
inline constexpr int SCROLL_SPEED = 4;

// Where the next column enters: when a column reaches the spawn mark. The first mark of the run,
// then marks drawn after each removal from FIRST, FIRST + STEP, ... below LAST: 200, 204, ..., 296.
inline constexpr int FIRST_PIPE_POS = 100;
inline constexpr int PIPE_POS_FIRST = 200;
inline constexpr int PIPE_POS_LAST = 300;
inline constexpr int PIPE_POS_STEP = 4;

// A column is tested against the mark by equality, so every mark must be an x that columns
// stand at; one off that grid is jumped over and the stream stops.
constexpr bool on_column_grid(int x) {
    return (SCREEN_WIDTH - x) % SCROLL_SPEED == 0;
}
static_assert(on_column_grid(FIRST_PIPE_POS) && on_column_grid(PIPE_POS_FIRST) &&
                  PIPE_POS_STEP % SCROLL_SPEED == 0,
              "a spawn mark off the grid that columns move on would never be met");
