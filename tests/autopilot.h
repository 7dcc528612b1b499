// A pilot for a headless game, the playtest's and the benchmark's: before each frame it says
// whether to press SPACE, looking ahead by trying kicks on the real Fish and Pipe code and then
// undoing the trial. Free of GoogleTest, like play_helpers.h.
#pragma once

#include "game/game.h"
#include "play_helpers.h"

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
            shift_pipes(-SCROLL_SPEED);
            moved += SCROLL_SPEED;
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
