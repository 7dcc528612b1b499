// The line of text the game drew last, kept for the next frame. Rendering costs far more than
// drawing the result and the game's lines rarely change (the score once a column), so the
// picture is kept until the text, the font or the colour asked for differ.
#pragma once

#include <string>
#include <string_view>

#include "platform/color.h"
#include "platform/font.h"
#include "platform/picture.h"

struct RenderedText {
    std::string text;
    // The font asked for last, by the pointer its handle holds.
    Font::pointer font = nullptr;
    Color color{};
    Picture picture;
};

// The picture of text in font and colour, from cache when it holds exactly that, otherwise
// rendered afresh into it (a new picture, with a new serial number). Throws when the text
// cannot be rendered.
const Picture& render_text(RenderedText& cache, std::string_view text, const Font& font,
                           Color color);
