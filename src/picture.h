// Pictures and plain drawing on a surface: loading a PNG asset, drawing it with alpha
// blending, and filling rectangles in one of the game's colours.
#pragma once

#include <SDL.h>

#include <string>

#include "constants.h"
#include "sdl_handles.h"

// Loads the picture at the asset path relative_path, at its own size and with its own
// transparency. Throws naming the file when it cannot be read.
SurfacePtr load_picture(const std::string& relative_path);

// The rectangle of a picture placed at (0, 0).
SDL_Rect picture_rect(const SDL_Surface& picture);

// Draws picture with its top-left corner at (at.x, at.y).
void draw_picture(SDL_Surface* screen, SDL_Surface* picture, const SDL_Rect& at);

void fill_rect(SDL_Surface* screen, const SDL_Rect& area, Color color);
