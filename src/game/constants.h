// Screen size, frame rate and the colours the game paints with, shared by every subsystem.
#pragma once

#include "platform/color.h"

inline constexpr int SCREEN_WIDTH = 900;
inline constexpr int SCREEN_HEIGHT = 700;
inline constexpr int FPS = 60;

inline constexpr Color WHITE{255, 255, 255};
inline constexpr Color SEA{80, 180, 220};
inline constexpr Color GROUND{140, 120, 40};
inline constexpr Color DARK_GROUND{70, 60, 20};
