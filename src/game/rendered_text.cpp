// Rendering a line of text only when it differs from the line rendered last.
#include "game/rendered_text.h"

#include "platform/font.h"

const Picture& render_text(RenderedText& cache, std::string_view text, const Font& font,
                           Color color) {
    if (cache.picture && cache.font == font.get() && cache.color == color && cache.text == text) {
        return cache.picture;
    }
    cache.text = text;
    cache.font = font.get();
    cache.color = color;
    // A failed render leaves the cache empty, so it can never pass for the new text.
    cache.picture = Picture{};
    cache.picture = render_line(font, cache.text, color);
    return cache.picture;
}
