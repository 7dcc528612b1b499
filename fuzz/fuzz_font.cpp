// Fuzzes open_font on any bytes as the TrueType asset, then renders both of the game's lines
// with it: the menu's prompt and a score.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "game/constants.h"
#include "harness.h"
#include "platform/font.h"

namespace {
// The size the game opens its font at.
constexpr int FONT_POINTS = 34;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const Font font =
            open_font(put_asset("NanumGothicCoding-Bold.ttf", data, size), FONT_POINTS);
        for (const char* line : {"Press Space Key to Play", "Score: 0123456789"}) {
            render_line(font, line, WHITE);
        }
    } catch (const std::exception&) {
        // A refusal with its reason is what the game does with a bad font.
    }
    return 0;
}
