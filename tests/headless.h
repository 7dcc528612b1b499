// Shared helpers for the in-process tests: the media layer on SDL's dummy drivers, a plain
// surface standing in for the window, and pixel reads.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "game/constants.h"
#include "platform/media.h"
#include "platform/sdl_handles.h"
#include "play_helpers.h"

// The tests run without a window system or a sound card, wherever they are started from.
inline bool use_dummy_drivers() {
    return setenv("SDL_VIDEODRIVER", "dummy", 1) == 0 && setenv("SDL_AUDIODRIVER", "dummy", 1) == 0;
}

// Brings up the media layer for one test on the dummy drivers and gives it a black
// 900 x 700 screen in the window's usual pixel format.
class Headless : public ::testing::Test {
  protected:
    Headless()
        : dummy_drivers(use_dummy_drivers()),
          screen(SDL_CreateRGBSurfaceWithFormat(0, SCREEN_WIDTH, SCREEN_HEIGHT, 32,
                                                SDL_PIXELFORMAT_RGB888)) {}

    bool dummy_drivers;
    Media media;
    SurfacePtr screen;
};

inline void push(SDL_Event event) {
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

inline Color pixel(SDL_Surface* surface, int x, int y) {
    Uint32 value = 0;
    const auto* row = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch;
    SDL_memcpy(&value, row + x * surface->format->BytesPerPixel, sizeof value);
    Color color{};
    SDL_GetRGB(value, surface->format, &color.r, &color.g, &color.b);
    return color;
}

inline std::ostream& operator<<(std::ostream& out, Color c) {
    return out << "(" << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << ")";
}
