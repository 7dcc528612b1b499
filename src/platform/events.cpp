// Draining SDL's event queue.
#include "platform/events.h"

#include <array>

void take_events(std::vector<SDL_Event>& batch) {
    SDL_PumpEvents();
    batch.clear();
    std::array<SDL_Event, 64> chunk{};
    int taken = 0;
    while ((taken = SDL_PeepEvents(chunk.data(), static_cast<int>(chunk.size()), SDL_GETEVENT,
                                   SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0) {
        batch.insert(batch.end(), chunk.begin(), chunk.begin() + taken);
    }
}
