// A colour as the game paints with it, and the one place where colours are compared and turned
// into SDL's forms: a pixel of a surface's format, or a colour to render text in.
#pragma once

#include <SDL.h>

#include <cstdint>

struct Color {
    std::uint8_t r;
    std::uint8_t g;
    std::uint8_t b;

    bool operator==(const Color&) const = default;
};

// The pixel value of color in format.
inline Uint32 pixel_value(const SDL_PixelFormat& format, Color color) {
    return SDL_MapRGB(&format, color.r, color.g, color.b);
}

// The colour, wholly opaque, as SDL's libraries take it.
inline SDL_Color opaque(Color color) {
    return SDL_Color{color.r, color.g, color.b, SDL_ALPHA_OPAQUE};
}
