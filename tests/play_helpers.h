// What every driver of a headless game needs, the tests and the benchmarks alike: its frame on
// a screen of its own, synthetic key and quit events, and where the opening of the next column
// lies. Free of GoogleTest, so that plain programs (the memcheck session, the benchmarks) can
// use it too.
#pragma once

#include <SDL.h>

#include <optional>

#include "game/game.h"

// One frame of the game's own loop on a screen of its own, which no event renews.
inline bool run_frame(Game& game, SDL_Surface* screen) {
    return game.run_frame([screen] { return screen; });
}

inline SDL_Event key_event(Uint32 type, SDL_Keycode key, Uint8 repeat = 0, Uint16 mod = KMOD_NONE) {
    SDL_Event event{};
    event.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    event.key.keysym.mod = mod;
    return event;
}

inline SDL_Event space_down() {
    return key_event(SDL_KEYDOWN, SDLK_SPACE);
}

inline SDL_Event quit_request() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    return event;
}

// The rows between a column's two pipes: top is the first free row below the upper pipe,
// bottom the first row of the lower one.
struct Opening {
    int top;
    int bottom;
};

// The opening of the first column whose right edge has not yet passed the fish's left edge;
// none when every live column is behind the fish.
inline std::optional<Opening> next_opening(const Game& game) {
    for (const Pipe& pipe : game.pipes) {
        if (pipe.spipe_rect.x + pipe.spipe_width < game.fish.rect.x) {
            continue;
        }
        // The upper picture is the one hanging past the top edge.
        const bool long_on_top = pipe.lpipe_rect.y < 0;
        const SDL_Rect& top = long_on_top ? pipe.lpipe_rect : pipe.spipe_rect;
        const SDL_Rect& bottom = long_on_top ? pipe.spipe_rect : pipe.lpipe_rect;
        return Opening{top.y + top.h, bottom.y};
    }
    return std::nullopt;
}
