// A long, unpaced play session for the soak test and the memory-checker run: the frame
// loop's own calls in its own order, seeded random kicks fed through SDL's event queue, and
// a restart after every crash. It counts the columns that enter by watching the stream
// itself, so the score can be held against them.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <random>

#include "game.h"
#include "play_helpers.h"

class Session {
  public:
    Session(Game& game, SDL_Surface* screen, std::uint32_t seed)
        : game(game), screen(screen), dice(seed) {}

    // One pass of the frame loop in src/main.cpp, with this frame's input queued first.
    // False when the game saw a quit request.
    bool frame() {
        queue_input();
        const bool was_menu = game.menu_on;
        if (game.process_events()) {
            return false;
        }
        if (was_menu && !game.menu_on) {
            ++rounds;
            round_spawns = 0;
        }
        if (game.menu_on) {
            game.display_menu(screen);
            return true;
        }
        // A column at the right edge has not moved yet: before the pass that is only the
        // round's first column, so every one more after it has just entered.
        const int at_edge_before = columns_at_edge();
        game.run_logic();
        const int entered = columns_at_edge() - at_edge_before;
        round_spawns += static_cast<std::uint32_t>(entered);
        spawned += entered;
        game.display_frame(screen);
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

    int columns_at_edge() const {
        int count = 0;
        for (const Pipe& pipe : game.pipes) {
            count += pipe.spipe_rect.x == SCREEN_WIDTH ? 1 : 0;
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
    int menu_wait = 0;
};
