// A headless playtest: an autopilot flies the real game through a hundred columns in a
// row, proving that every pairing of pipe pictures leaves a passable opening for the
// fish's own physics.
#include <gtest/gtest.h>

#include <memory>

#include "game/game.h"
#include "game/random.h"
#include "headless.h"

namespace {

// Looks ahead by trying kicks on the real Fish and Pipe code, then undoing the trial.
class Autopilot {
  public:
    explicit Autopilot(Game& game) : game(game) {}

    // Whether to press SPACE in the coming frame.
    bool wants_kick() {
        // Lean toward the middle of the next opening, but only where that stays safe.
        const bool below_target = fish_centre() > opening_centre();
        for (const bool kick : {below_target, !below_target}) {
            if (trial(kick, 1, LOOKAHEAD_DECISIONS)) {
                return kick;
            }
        }
        return false;
    }

  private:
    static constexpr int DECISION_FRAMES = 5;
    static constexpr int LOOKAHEAD_DECISIONS = 8;
    static constexpr int SCROLL = 4;

    int fish_centre() const { return game.fish.rect.y + game.fish.height / 2; }

    int opening_centre() const {
        const auto opening = next_opening(game);
        return opening ? (opening->top + opening->bottom) / 2 : SCREEN_HEIGHT / 2;
    }

    bool crash_now() const {
        for (const Pipe& pipe : game.pipes) {
            if (pipe.check_crash(game.fish)) {
                return true;
            }
        }
        return false;
    }

    void shift_pipes(int dx) {
        for (Pipe& pipe : game.pipes) {
            pipe.lpipe_rect.x += dx;
            pipe.spipe_rect.x += dx;
        }
    }

    // Plays `frames` frames in the frame loop's order (kick, crash test, motion) from the
    // current state, then `decisions` more choices; restores everything afterwards.
    bool trial(bool kick, int frames, int decisions) {
        const int y = game.fish.rect.y;
        const double dy = game.fish.dy;
        int moved = 0;
        bool alive = true;
        for (int frame = 0; frame < frames && alive; ++frame) {
            if (kick && frame == 0) {
                game.fish.swim();
            }
            alive = !crash_now();
            game.fish.update();
            shift_pipes(-SCROLL);
            moved += SCROLL;
        }
        if (alive && decisions > 0) {
            alive = trial(false, DECISION_FRAMES, decisions - 1) ||
                    trial(true, DECISION_FRAMES, decisions - 1);
        }
        shift_pipes(moved);
        game.fish.rect.y = y;
        game.fish.dy = dy;
        return alive;
    }

    Game& game;
};

class Playtest : public Headless, public ::testing::WithParamInterface<unsigned> {};

TEST_P(Playtest, AutopilotPassesAHundredColumnsInARow) {
    seed_random(GetParam());
    const auto game = std::make_unique<Game>();
    Autopilot pilot(*game);
    push(space_down());
    ASSERT_FALSE(game->process_events());

    int passed = 0;
    int frames = 0;
    while (passed < 100) {
        if (pilot.wants_kick()) {
            push(space_down());
        }
        const SDL_Surface* front = game->pipes.front().lpipe.get();
        ASSERT_FALSE(game->run_frame(screen.get()));
        ASSERT_FALSE(game->menu_on) << "crashed after " << passed << " columns, frame " << frames;
        if (game->pipes.front().lpipe.get() != front) {
            ++passed;
        }
        ++frames;
    }
    EXPECT_GE(game->score, 100u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, Playtest, ::testing::Values(1u, 2024u, 777777u));

}  // namespace
