// Pipe columns: placement, scrolling, the off-screen test, the hit test and their random
// make-up.
#include "game/pipe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "game/constants.h"
#include "game/random.h"
#include "headless.h"

namespace {

// The scrolling below is worked out by hand for columns that move 4 pixels a frame. Another
// speed fails it; this says why.
constexpr int SCROLL = 4;
constexpr const char* WORKED_OUT_FOR = "worked out for columns scrolling 4 pixels a frame";

TEST(PipeTuning, IsWhatTheScrollingWasWorkedOutFor) {
    EXPECT_EQ(SCROLL_SPEED, SCROLL) << WORKED_OUT_FOR;
}

class PipeTest : public Headless {
  protected:
    Fish fish;
};

TEST_F(PipeTest, BothArrangementsHangAndStandTwoPixelsPastTheEdges) {
    std::set<int> coins_seen;
    for (int i = 0; i < 40 && coins_seen.size() < 2; ++i) {
        const Pipe pipe;
        EXPECT_EQ(pipe.lpipe_rect.x, 900);
        EXPECT_EQ(pipe.spipe_rect.x, 900);
        EXPECT_EQ(pipe.lpipe_rect.w, pipe.lpipe_width);
        EXPECT_EQ(pipe.spipe_rect.h, pipe.spipe_height);
        const bool long_on_top = pipe.lpipe_rect.y == -2;
        coins_seen.insert(long_on_top ? 1 : 0);
        const SDL_Rect& top = long_on_top ? pipe.lpipe_rect : pipe.spipe_rect;
        const SDL_Rect& bottom = long_on_top ? pipe.spipe_rect : pipe.lpipe_rect;
        EXPECT_EQ(top.y, -2);
        EXPECT_EQ(bottom.y + bottom.h, 702);
        // The opening is 704 rows minus both pictures, whichever way round.
        EXPECT_EQ(bottom.y - (top.y + top.h), 704 - pipe.lpipe_height - pipe.spipe_height);
    }
    EXPECT_EQ(coins_seen.size(), 2u) << "both sides of the coin came up";
}

// Each placing is one of the two arrangements, each about half the time; with known heights,
// their exact rows.
TEST_F(PipeTest, SetPosPutsEitherPictureOnTopAboutEvenly) {
    seed_random(20261219);
    Pipe pipe;
    pipe.lpipe_height = 400;
    pipe.spipe_height = 200;
    constexpr int PLACINGS = 400;
    int long_on_top = 0;
    for (int i = 0; i < PLACINGS; ++i) {
        pipe.set_pos();
        ASSERT_EQ(pipe.lpipe_rect.x, 900);
        ASSERT_EQ(pipe.spipe_rect.x, 900);
        if (pipe.lpipe_rect.y == -2) {
            ++long_on_top;                      // rows -2 to 397
            ASSERT_EQ(pipe.spipe_rect.y, 502);  // rows 502 to 701
        } else {
            ASSERT_EQ(pipe.spipe_rect.y, -2);   // rows -2 to 197
            ASSERT_EQ(pipe.lpipe_rect.y, 302);  // rows 302 to 701
        }
    }
    // Five standard deviations either way.
    EXPECT_NEAR(long_on_top, PLACINGS / 2, 50);
}

// Which way round the coin puts the column, with the coin read by replaying the random source
// from a seed: at 1 the long pipe hangs from the top. With pictures 400 and 200 high that is
// lpipe on rows -2 to 397, spipe on rows 502 to 701 and the opening rows 398 to 501; at 0,
// spipe on rows -2 to 197 and lpipe on rows 302 to 701.
TEST_F(PipeTest, CoinAtOneHangsTheLongPipeFromTheTop) {
    struct Arrangement {
        int coin;
        int lpipe_y;
        int spipe_y;
    };
    for (const Arrangement way : {Arrangement{1, -2, 502}, Arrangement{0, 302, -2}}) {
        SCOPED_TRACE("coin " + std::to_string(way.coin));
        std::uint32_t seed = 0;
        do {
            seed_random(++seed);
        } while (random_coin() != way.coin);
        Pipe pipe;
        pipe.lpipe_height = 400;
        pipe.spipe_height = 200;
        seed_random(seed);
        pipe.set_pos();
        EXPECT_EQ(pipe.lpipe_rect.y, way.lpipe_y);
        EXPECT_EQ(pipe.spipe_rect.y, way.spipe_y);
    }
}

TEST_F(PipeTest, ScrollsFourPixelsAndLeavesWhenTheAlternateHasPassed) {
    Pipe pipe;
    pipe.update();
    EXPECT_EQ(pipe.lpipe_rect.x, 900 - SCROLL) << WORKED_OUT_FOR;
    EXPECT_EQ(pipe.spipe_rect.x, 900 - SCROLL) << WORKED_OUT_FOR;
    // Only the alternate picture's width counts.
    pipe.spipe_width = 90;
    pipe.lpipe_width = 500;
    struct Case {
        int x;
        bool out;
    };
    for (const Case c : {Case{-89, false}, Case{-90, true}, Case{-91, true}, Case{0, false}}) {
        pipe.spipe_rect.x = c.x;
        pipe.lpipe_rect.x = c.x;
        EXPECT_EQ(pipe.out_of_screen(), c.out) << "x = " << c.x;
    }
    // Stepping by 4 from 900 it turns at the first x at or below -90: -92.
    pipe.set_pos();
    int frames = 0;
    while (!pipe.out_of_screen()) {
        pipe.update();
        ++frames;
    }
    EXPECT_EQ(pipe.spipe_rect.x, -92) << WORKED_OUT_FOR;
    EXPECT_EQ(frames, (900 + 92) / SCROLL) << WORKED_OUT_FOR;
}

// A column whose top picture covers rows -2..197 and bottom picture rows 502..701, made
// 80 wide, with the fish 50 x 40 at x = 250.
struct Contact {
    const char* name;
    int pipe_x;
    int fish_y;
    bool hit;
};

// Test names and failure messages show the case by its name.
void PrintTo(const Contact& c, std::ostream* out) {
    *out << c.name;
}

class PipeContact : public PipeTest, public ::testing::WithParamInterface<Contact> {};

TEST_P(PipeContact, UsesStrictInequalitiesOnWholeRectangles) {
    const Contact& contact = GetParam();
    Pipe pipe;
    pipe.lpipe_width = pipe.spipe_width = 80;
    pipe.lpipe_height = 200;
    pipe.spipe_height = 200;
    pipe.lpipe_rect = SDL_Rect{contact.pipe_x, -2, 80, 200};
    pipe.spipe_rect = SDL_Rect{contact.pipe_x, 502, 80, 200};
    fish.width = 50;
    fish.height = 40;
    fish.rect.y = contact.fish_y;
    EXPECT_EQ(pipe.check_crash(fish), contact.hit);
    std::swap(pipe.lpipe_rect, pipe.spipe_rect);  // the other arrangement
    EXPECT_EQ(pipe.check_crash(fish), contact.hit);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, PipeContact,
    ::testing::Values(
        // Left edge of the column against the fish's right edge (250 + 50 = 300).
        Contact{"RightEdgesMeet", 300, 100, false},
        Contact{"OnePixelIntoTheLeftEdge", 299, 100, true},
        // The column's right edge against the fish's left edge (x + 80 = 250).
        Contact{"LeftEdgesMeet", 170, 100, false},
        Contact{"OnePixelIntoTheRightEdge", 171, 100, true},
        // Top picture ends at row 197: a fish from row 198 only touches its edge line.
        Contact{"UnderTheTopPipe", 250, 198, false},
        Contact{"OneRowIntoTheTopPipe", 250, 197, true},
        // Bottom picture starts at row 502: a fish ending at row 501 is clear.
        Contact{"OnTheBottomPipe", 250, 462, false},
        Contact{"OneRowIntoTheBottomPipe", 250, 463, true},
        Contact{"LevelWithTheOpening", 250, 300, false}, Contact{"FarAway", 600, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PipeTest, RandomMakeUpCoversEveryPictureAndBothArrangementsEvenly) {
    seed_random(20261218);
    std::map<int, int> by_height;
    int long_on_top = 0;
    constexpr int COLUMNS = 2000;
    for (int i = 0; i < COLUMNS; ++i) {
        const Pipe pipe;
        ++by_height[pipe.spipe_height];
        long_on_top += pipe.lpipe_rect.y == -2 ? 1 : 0;
    }
    // The five alternates have five different heights.
    ASSERT_EQ(by_height.size(), 5u);
    for (const auto& [height, count] : by_height) {
        EXPECT_NEAR(count, COLUMNS / 5, 60) << "alternate of height " << height;
    }
    EXPECT_NEAR(long_on_top, COLUMNS / 2, 100);
}

TEST(RandomSource, SpawnMarksCoverTheirRangeEvenly) {
    seed_random(7);
    std::map<int, int> counts;
    constexpr int DRAWS = 25000;
    for (int i = 0; i < DRAWS; ++i) {
        ++counts[random_step(200, 300, 4)];
    }
    ASSERT_EQ(counts.size(), 25u);
    EXPECT_EQ(counts.begin()->first, 200);
    EXPECT_EQ(counts.rbegin()->first, 296);
    for (const auto& [mark, count] : counts) {
        EXPECT_EQ(mark % 4, 0);
        EXPECT_NEAR(count, DRAWS / 25, 120) << mark;
    }
}

}  // namespace
