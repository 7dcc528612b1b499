// A headless playtest: an autopilot flies the real game through a hundred columns in a
// row, proving that every pairing of pipe pictures leaves a passable opening for the
// fish's own physics.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "autopilot.h"
#include "game/game.h"
#include "game/random.h"
#include "headless.h"

namespace {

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
        // By serial number: a new column's picture may be made where a freed one was.
        const std::uint64_t front = game->pipes.front().lpipe.serial();
        ASSERT_FALSE(run_frame(*game, screen.get()));
        ASSERT_FALSE(game->menu_on) << "crashed after " << passed << " columns, frame " << frames;
        if (game->pipes.front().lpipe.serial() != front) {
            ++passed;
        }
        ++frames;
    }
    EXPECT_GE(game->score, 100u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, Playtest, ::testing::Values(1u, 2024u, 777777u));

}  // namespace
