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
// The game's two lines, and every character in them.
constexpr const char* PROMPT = "Press Space Key to Play";
constexpr const char* SCORE = "Score: 0123456789";
constexpr const char* SHOWN = "Press Space Key to PlayScore: 0123456789";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const Font font =
            open_font(put_asset("NanumGothicCoding-Bold.ttf", data, size), FONT_POINTS, SHOWN);
        for (const char* line : {PROMPT, SCORE}) {
            render_line(font, line, WHITE);
        }
    } catch (const std::exception&) {
        // A refusal with its reason is what the game does with a bad font.
    }
    return 0;
}
