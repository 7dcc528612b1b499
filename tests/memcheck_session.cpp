// A short play session for a run under valgrind's memcheck: a few thousand unpaced frames
// over several rounds on SDL's dummy drivers, through the same calls as the frame loop.
// It exits 0 once the frames are played and 1 if anything went wrong on the way; memcheck
// adds its own verdict on memory errors and leaks.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "game/constants.h"
#include "game/game.h"
#include "game/random.h"
#include "platform/media.h"
#include "platform/sdl_handles.h"
#include "session.h"

namespace {

constexpr long PLAY_FRAMES = 5'000;
constexpr long MIN_ROUNDS = 3;
constexpr std::uint32_t SEED = 7;

}  // namespace

int main() {
    // No window system and no sound card, wherever it is started.
    if (setenv("SDL_VIDEODRIVER", "dummy", 1) != 0 || setenv("SDL_AUDIODRIVER", "dummy", 1) != 0) {
        std::perror("memcheck_session: setenv");
        return 1;
    }
    try {
        const Media media;
        const SurfacePtr screen{SDL_CreateRGBSurfaceWithFormat(0, SCREEN_WIDTH, SCREEN_HEIGHT, 32,
                                                               SDL_PIXELFORMAT_RGB888)};
        if (!screen) {
            throw media_error("cannot create the screen", SDL_GetError());
        }
        seed_random(SEED);
        Game game;
        Session session(game, screen.get(), SEED);
        while (session.play_frames < PLAY_FRAMES) {
            if (!session.frame()) {
                std::fprintf(stderr, "memcheck_session: quit without a quit request\n");
                return 1;
            }
        }
        std::printf("%ld play frames, %ld rounds, %ld columns entered\n", session.play_frames,
                    session.rounds, session.spawned);
        if (session.rounds < MIN_ROUNDS || session.lost_events != 0) {
            std::fprintf(stderr, "memcheck_session: fewer rounds than meant or lost input\n");
            return 1;
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "memcheck_session: %s\n", error.what());
        return 1;
    }
}
