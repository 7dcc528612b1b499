// A long, unpaced play session for the soak test, the memory-checker run and the render check:
// the game's own frame, kicks fed through SDL's event queue (seeded random ones, or a pilot's),
// and a restart after every crash. It counts the columns that enter by watching the stream
// itself, so the score can be held against them.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <random>
#include <utility>

#include "game/game.h"
#include "play_helpers.h"

class Session {
  public:
    // Whether to press SPACE in the coming play frame.
    using Pilot = std::function<bool()>;

    // Without a pilot, the session's own seeded kicks play.
    Session(Game& game, SDL_Surface* screen, std::uint32_t seed, Pilot pilot = {})
        : game(game), screen(screen), dice(seed), pilot(std::move(pilot)) {}

    // One frame of the game's own loop, with this frame's input queued first. False when the
    // game saw a quit request.
    bool frame() {
        queue_input();
        const bool was_menu = game.menu_on;
        if (run_frame(game, screen)) {
            return false;
        }
        // A round cannot end in its first frame (its column has only just entered at the right
        // edge), so a frame that began and ended in menu mode drew the menu, and any other
        // frame was played.
        const bool round_started = was_menu && !game.menu_on;
        if (was_menu && !round_started) {
            return true;
        }
        if (round_started) {
            ++rounds;
            round_spawns = 0;
        }
        // Only a column that entered in this frame stands one step in from the right edge; in
        // a round's first frame, that is also where the column the round started with stands.
        const int entered = columns_one_step_in() - (round_started ? 1 : 0);
        round_spawns += static_cast<std::uint32_t>(entered);
        spawned += entered;
        ++play_frames;
        if (game.menu_on) {
            ++crashes;
            menu_wait = std::uniform_int_distribution<int>{0, MAX_MENU_WAIT}(dice);
        }
        return true;
    }

    long play_frames = 0;
    long rounds = 0;
    long crashes = 0;
    long spawned = 0;
    // Columns that entered since the current round started: what its score must read.
    std::uint32_t round_spawns = 0;
    // Events SDL refused to queue; a session that lost any did not play what it meant to.
    long lost_events = 0;

  private:
    // A player looks at the frozen last frame for a moment before starting again.
    static constexpr int MAX_MENU_WAIT = 10;

    void queue_input() {
        if (game.menu_on) {
            if (menu_wait-- <= 0) {
                press_space();
            }
            return;
        }
        if (pilot) {
            if (pilot()) {
                press_space();
            }
            return;
        }
        // Kicks are random, but likely once the fish sinks close to the bottom of the next
        // opening, so that rounds run from one column to dozens and the stream spawns and
        // removes a lot of columns.
        const bool sinking_low =
            game.fish.dy > 0 && game.fish.rect.y + game.fish.height > opening_bottom() - 20;
        if (std::bernoulli_distribution{sinking_low ? 0.8 : 0.002}(dice)) {
            press_space();
        }
    }

    void press_space() {
        for (const Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
            SDL_Event event = key_event(type, SDLK_SPACE);
            if (SDL_PushEvent(&event) != 1) {
                ++lost_events;
            }
        }
    }

    int columns_one_step_in() const {
        int count = 0;
        for (const Pipe& pipe : game.pipes) {
            count += pipe.spipe_rect.x == SCREEN_WIDTH - SCROLL_SPEED ? 1 : 0;
        }
        return count;
    }

    // The top row of the lower pipe of the first column the fish has not yet passed.
    int opening_bottom() const {
        const auto opening = next_opening(game);
        return opening ? opening->bottom : SCREEN_HEIGHT;
    }

    Game& game;
    SDL_Surface* screen;
    std::mt19937 dice;
    Pilot pilot;
    int menu_wait = 0;
};
