// Opening the game's font, with every failure given its reason, and rendering text with it.
#include "platform/font.h"

#include <SDL_ttf.h>

#include <string>
#include <string_view>
#include <utility>

#include "platform/asset_file.h"
#include "platform/media.h"

namespace {

// Whether the font's glyphs have sizes a font of `points` can have: its lines, and each of the
// printable ASCII glyphs the game draws its lines with, at most four times the size. A damaged
// font can declare glyphs of any size, and rendering a line of them reserves a picture to
// match: one of 2 MB made SDL_ttf ask for nearly 1 GB.
bool sizes_fit(TTF_Font* font, int points) {
    const int most = 4 * points;
    const int height = TTF_FontHeight(font);
    const int ascent = TTF_FontAscent(font);
    const int descent = TTF_FontDescent(font);
    if (height <= 0 || height > most || ascent < 0 || ascent > most || descent > 0 ||
        descent < -most) {
        return false;
    }
    for (Uint32 glyph = ' '; glyph <= '~'; ++glyph) {
        int min_x = 0;
        int max_x = 0;
        int min_y = 0;
        int max_y = 0;
        int advance = 0;
        if (TTF_GlyphMetrics32(font, glyph, &min_x, &max_x, &min_y, &max_y, &advance) == 0 &&
            (advance < 0 || advance > most || max_x - min_x > most || max_y - min_y > most)) {
            return false;
        }
    }
    return true;
}

// Why the font cannot draw a character of `shown`, or nothing. A glyph the font lacks would be
// drawn as its box for a missing one; one whose outline is damaged fails to load, which the
// size check above passes over and the first line rendered would end the game on.
std::string undrawable(TTF_Font* font, std::string_view shown) {
    for (const char character : shown) {
        const auto glyph = static_cast<Uint32>(static_cast<unsigned char>(character));
        const std::string quoted = std::string{"'"} + character + "'";
        if (TTF_GlyphIsProvided32(font, glyph) == 0) {
            return "it has no " + quoted + ", which the game draws";
        }
        SDL_ClearError();
        int advance = 0;
        if (TTF_GlyphMetrics32(font, glyph, nullptr, nullptr, nullptr, nullptr, &advance) != 0) {
            return "it cannot draw " + quoted + ": " + TTF_GetError();
        }
        // A space has no pixels to draw, only its advance.
        if (character == ' ') {
            continue;
        }
        const SurfacePtr drawn{TTF_RenderGlyph32_Blended(font, glyph, opaque(Color{0, 0, 0}))};
        if (!drawn) {
            return "it cannot draw " + quoted + ": " + TTF_GetError();
        }
    }
    return {};
}

}  // namespace

Font open_font(const std::string& relative_path, int size, std::string_view shown) {
    return load_asset(relative_path, [size, shown](AssetFile& file) {
        SDL_ClearError();
        FontPtr font{TTF_OpenFontRW(file.stream.release(), 1, size)};
        if (!font) {
            throw asset_error(file.path, TTF_GetError());
        }
        if (!sizes_fit(font.get(), size)) {
            throw asset_error(file.path, ("its glyphs are far larger than " + std::to_string(size) +
                                          " points: the font is damaged")
                                             .c_str());
        }
        if (const std::string reason = undrawable(font.get(), shown); !reason.empty()) {
            throw asset_error(file.path, reason.c_str());
        }
        return font;
    });
}

Picture render_line(const Font& font, const std::string& text, Color color) {
    SurfacePtr rendered{TTF_RenderUTF8_Blended(font.get(), text.c_str(), opaque(color))};
    if (!rendered) {
        throw media_error("cannot render text", TTF_GetError());
    }
    return Picture{std::move(rendered)};
}
