// Opening the game's font and rendering a line of text with it.
#pragma once

#include <SDL_ttf.h>

#include <string>
#include <string_view>

#include "platform/color.h"
#include "platform/picture.h"
#include "platform/sdl_handles.h"

// An open font: what the game holds and renders its lines in.
using Font = FontPtr;

// Opens the TrueType asset at relative_path at size points, proven on every character of
// `shown`, the text the game will draw with it: each is drawn once here. Throws naming the file
// when it cannot be read or cannot draw one of them.
Font open_font(const std::string& relative_path, int size, std::string_view shown);

// The line text in font, anti-aliased in color on a clear background, as a new picture in the
// format pictures are drawn fastest from. Not run-length encoded: SDL blends that with its own
// rounding, which would put the text's edges two levels off the plain blend. Throws when the
// text cannot be rendered.
Picture render_line(const Font& font, const std::string& text, Color color);
