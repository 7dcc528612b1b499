// Draining SDL's event queue, and telling the game what each event means to it.
#include "platform/events.h"

#include <SDL.h>

#include <array>
#include <optional>

namespace {

// Sorts one SDL event into the game's kinds; an empty result makes take_events drop it, though it
// has already left SDL's queue.
std::optional<Event> game_event(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            return Event{EventKind::Quit};
        case SDL_KEYDOWN:
            return Event{EventKind::KeyDown,
                         event.key.keysym.sym == SDLK_SPACE ? Key::Space : Key::Other,
                         event.key.repeat != 0};
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                return Event{EventKind::WindowChanged};
            }
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

}  // namespace

void take_events(std::vector<Event>& batch) {
    // SDL_PeepEvents only reads the queue and gathers no input itself, so without this pump new
    // key presses would not show up.
    SDL_PumpEvents();
    batch.clear();
    std::array<SDL_Event, 64> chunk{};
    int taken = 0;
    // With 100 events pending, the passes take 64, then 36, then 0, which ends the loop; a
    // negative error result ends it too.
    while ((taken = SDL_PeepEvents(chunk.data(), static_cast<int>(chunk.size()), SDL_GETEVENT,
                                   SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0) {
        for (int i = 0; i < taken; ++i) {
            if (const std::optional<Event> event = game_event(chunk[i])) {
                batch.push_back(*event);
            }
        }
    }
}
