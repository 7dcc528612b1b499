// Long play: 200,000 play frames, unpaced, over many rounds, checking that the stream stays
// small, that the score keeps matching the columns that entered, and that memory stays flat.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "game/game.h"
#include "game/random.h"
#include "headless.h"
#include "session.h"

namespace {

// 200,000 frames are 55 minutes at 60 frames a second.
constexpr long PLAY_FRAMES = 200'000;
// AddressSanitizer's quarantine keeps freed blocks resident on purpose, hundreds of MiB of
// them, so under it resident memory says nothing; its own leak check at exit stands in.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool RESIDENT_MEMORY_MEANINGFUL = false;
#else
constexpr bool RESIDENT_MEMORY_MEANINGFUL = true;
#endif
constexpr long MIB = 1024L * 1024L;

long resident_bytes() {
    long size_pages = 0;
    long resident_pages = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) {
        return -1;
    }
    const int read = std::fscanf(statm, "%ld %ld", &size_pages, &resident_pages);
    std::fclose(statm);
    return read == 2 ? resident_pages * sysconf(_SC_PAGESIZE) : -1;
}

class Soak : public Headless {};

TEST_F(Soak, TwoHundredThousandPlayFramesKeepTheStreamSmallTheScoreTrueAndMemoryFlat) {
    constexpr std::uint32_t SEED = 20240611;
    seed_random(SEED);
    const auto game = std::make_unique<Game>();
    Session session(*game, screen.get(), SEED);

    long after_first_round = -1;
    std::uint32_t best_score = 0;
    while (session.play_frames < PLAY_FRAMES) {
        ASSERT_TRUE(session.frame()) << "quit without a quit request";
        ASSERT_LE(game->pipes.size(), 3u) << "play frame " << session.play_frames;
        ASSERT_EQ(game->score, session.round_spawns) << "play frame " << session.play_frames;
        best_score = std::max(best_score, game->score);
        if (after_first_round < 0 && session.crashes == 1) {
            after_first_round = resident_bytes();
        }
    }
    const long at_end = resident_bytes();

    EXPECT_EQ(session.lost_events, 0);
    // The session is only worth something if it really went through many rounds, long
    // ones among them, with plenty of columns coming and going.
    EXPECT_GE(session.rounds, 100);
    EXPECT_GE(best_score, 20u);
    // A column for every 1,000 pixels scrolled: they enter at most 700 apart.
    EXPECT_GE(session.spawned, PLAY_FRAMES * SCROLL_SPEED / 1000);
    std::printf("%ld play frames, %ld rounds, %ld columns entered, best score %u\n",
                session.play_frames, session.rounds, session.spawned, best_score);
    std::printf("resident memory: %ld KiB after the first round, %ld KiB at the end\n",
                after_first_round / 1024, at_end / 1024);
    ASSERT_GT(after_first_round, 0);
    ASSERT_GT(at_end, 0);
    if (RESIDENT_MEMORY_MEANINGFUL) {
        EXPECT_LE(at_end - after_first_round, MIB);
    }
}

}  // namespace
