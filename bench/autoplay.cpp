// The pilot and the timed frame.
#include "autoplay.h"

#include <chrono>

#include "allocation_count.h"
#include "play_helpers.h"

namespace {

void press_space() {
    SDL_Event event = space_down();
    SDL_PushEvent(&event);
}

}  // namespace

Autoplay::Autoplay(Game& game, SDL_Surface* screen) : game(game), screen(screen), pilot(game) {}

TimedFrame Autoplay::play_frame() {
    if (game.menu_on || pilot.wants_kick()) {
        press_space();
    }
    // The pilot starts a round whenever it finds the menu, so a frame that begins there is a
    // round's first: its score is cleared, not raised.
    const bool round_start = game.menu_on;
    const std::uint32_t score_before = game.score;
    const std::uint64_t allocations_before = allocation_count();
    const auto start = std::chrono::steady_clock::now();
    run_frame(game, screen);
    const auto stop = std::chrono::steady_clock::now();

    FrameKind kind = FrameKind::Other;
    if (!round_start && game.score != score_before) {
        kind = FrameKind::NewColumn;
    } else if (game.pipes.size() == 2) {
        kind = FrameKind::TwoColumns;
    }
    return TimedFrame{kind, std::chrono::duration<double>(stop - start).count(),
                      allocation_count() - allocations_before};
}
