// Pictures and plain drawing on a surface: loading a PNG asset, drawing it with alpha
// blending, and filling rectangles in one colour.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

#include "platform/color.h"
#include "platform/sdl_handles.h"

// A picture, and a serial number that no other picture made in this run shares: SDL may put a
// new surface where one was freed, so an address does not tell pictures apart, but the number
// does (Canvas relies on it). Its pixels do not change once it is made.
class Picture {
  public:
    Picture() = default;
    // Takes surface and gives it the next serial number.
    explicit Picture(SurfacePtr surface);

    SDL_Surface* get() const { return surface.get(); }
    SDL_Surface* operator->() const { return surface.get(); }
    SDL_Surface& operator*() const { return *surface; }
    explicit operator bool() const { return surface != nullptr; }
    // 0 for no picture; from 1 on for pictures, in the order they were made.
    std::uint64_t serial() const { return number; }

  private:
    SurfacePtr surface;
    std::uint64_t number = 0;
};

// Loads the picture at the asset path relative_path, at its own size and with its own
// transparency. Throws naming the file when it cannot be read.
Picture load_picture(const std::string& relative_path);

// The rectangle of a picture placed at (0, 0).
SDL_Rect picture_rect(const SDL_Surface& picture);

// Draws the part of picture, placed at (at.x, at.y), that falls inside area of the screen.
// SDL chooses how to blend a picture by processor, and its ways round a partly clear pixel
// differently: on x86 each part of the sum is rounded down, on ARM the move from the screen's
// colour towards the picture's is. Text from render_line, with its soft edges, is blended here
// the x86 way on every processor, so that every machine draws the same frames. (Pictures
// loaded by load_picture are run-length encoded, which SDL blends the same way everywhere.)
void draw_picture_within(SDL_Surface* screen, SDL_Surface* picture, const SDL_Rect& at,
                         const SDL_Rect& area);

void fill_rect(SDL_Surface* screen, const SDL_Rect& area, Color color);
