// Fish motion: gravity, kicks and their sound, the top pin, the floor and the speed cap.
#include "game/fish.h"

#include <SDL_image.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <vector>

#include "game/assets.h"
#include "game/canvas.h"
#include "game/constants.h"
#include "headless.h"

namespace {

// The flights below are worked out by hand for the game's tuning: a kick of -10 pixels a frame,
// gravity of half a pixel a frame, falls capped at 20 and the start at (250, 250). Another
// tuning fails them; this says why.
constexpr double KICK = -10.0;
constexpr const char* WORKED_OUT_FOR =
    "these flights are worked out for a kick of -10, gravity 0.5, a fall capped at 20, a start "
    "at (250, 250)";

TEST(FishTuning, IsWhatTheFlightsWereWorkedOutFor) {
    EXPECT_EQ(KICK_SPEED, KICK) << WORKED_OUT_FOR;
    EXPECT_EQ(GRAVITY, 0.5) << WORKED_OUT_FOR;
    EXPECT_EQ(MAX_FALL_SPEED, 20.0) << WORKED_OUT_FOR;
    EXPECT_EQ(FISH_START_X, 250) << WORKED_OUT_FOR;
    EXPECT_EQ(FISH_START_Y, 250) << WORKED_OUT_FOR;
}

class FishTest : public Headless {
  protected:
    Fish fish;

    std::vector<int> positions_after(int frames) {
        std::vector<int> ys;
        for (int i = 0; i < frames; ++i) {
            fish.update();
            ys.push_back(fish.rect.y);
        }
        return ys;
    }
};

// The size the floor and the hit test use is the file's own, never scaled.
TEST_F(FishTest, StartsAtRestAtItsPlaceAsLargeAsItsPicture) {
    const SurfacePtr file{IMG_Load(FISH_PICTURE)};
    ASSERT_TRUE(file) << IMG_GetError();
    EXPECT_EQ(fish.rect.x, 250);
    EXPECT_EQ(fish.rect.y, 250);
    EXPECT_EQ(fish.dy, 0.0);
    EXPECT_EQ(fish.width, file->w);
    EXPECT_EQ(fish.height, file->h);
    EXPECT_EQ(fish.rect.w, file->w);
    EXPECT_EQ(fish.rect.h, file->h);
}

// A kick comes once, before the first frame. ys holds one position per frame, so its length also
// sets how many frames are run.
struct Flight {
    const char* name;
    int start_y;
    double start_dy;
    bool kick;
    std::vector<int> ys;
};

// Test names and failure messages show the case by its name.
void PrintTo(const Flight& c, std::ostream* out) {
    *out << c.name;
}

class FishFlight : public FishTest, public ::testing::WithParamInterface<Flight> {};

TEST_P(FishFlight, FollowsGravityWithTheFractionDropped) {
    const Flight& flight = GetParam();
    fish.rect.y = flight.start_y;
    fish.dy = flight.start_dy;
    if (flight.kick) {
        fish.swim();
    }
    EXPECT_EQ(positions_after(static_cast<int>(flight.ys.size())), flight.ys) << WORKED_OUT_FOR;
}

INSTANTIATE_TEST_SUITE_P(
    Flights, FishFlight,
    ::testing::Values(Flight{"FromRest", 250, 0.0, false, {250, 251, 252, 254, 256, 259, 262, 266}},
                      Flight{"KickCancelsAFall", 300, 15.0, true, {290, 281, 272, 264, 256, 249}},
                      Flight{"KickFromRest", 300, 0.0, true, {290, 281, 272, 264, 256, 249}},
                      // 5 - 9.5 = -4.5 is cut to -4, then pinned; the speed stays upward.
                      Flight{"PinnedAtTheTop", 5, KICK, false, {0, 0, 0, 0}},
                      // Speeds -9.5 .. 0.5 keep it at the top (21 frames); then it sinks.
                      Flight{
                          "TopPinHoldsUntilGravityWins", 0, KICK, false, {0, 0, 0, 0, 0, 0, 0, 0,
                                                                          0, 0, 0, 0, 0, 0, 0, 0,
                                                                          0, 0, 0, 0, 0, 1, 2, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FishTest, KickedSpeedsFollowGravity) {
    fish.rect.y = 300;
    fish.swim();
    EXPECT_EQ(fish.dy, KICK) << WORKED_OUT_FOR;
    const std::vector<double> speeds{-9.5, -9.0, -8.5, -8.0, -7.5, -7.0};
    for (double speed : speeds) {
        fish.update();
        EXPECT_EQ(fish.dy, speed) << WORKED_OUT_FOR;
    }
}

// Each kick starts a playback of its own, beside those still running.
TEST_F(FishTest, EveryKickStartsTheSwimSound) {
    const auto playing_swims = [this] {
        int count = 0;
        for (int channel = 0; channel < Mix_AllocateChannels(-1); ++channel) {
            // A channel that has finished may still report its last chunk, so Mix_Playing() is
            // asked as well. Mix_AllocateChannels(-1) changes nothing and returns the number of
            // channels.
            count += Mix_Playing(channel) != 0 && Mix_GetChunk(channel) == fish.sound.get() ? 1 : 0;
        }
        return count;
    };
    ASSERT_EQ(playing_swims(), 0);
    fish.swim();
    EXPECT_EQ(playing_swims(), 1);
    fish.swim();
    EXPECT_EQ(playing_swims(), 2);
}

TEST_F(FishTest, RepeatedKicksKeepItAtTheTopEdge) {
    fish.rect.y = 0;
    for (int i = 0; i < 10; ++i) {
        fish.swim();
        fish.update();
        EXPECT_EQ(fish.rect.y, 0);
        EXPECT_EQ(fish.dy, KICK + 0.5) << WORKED_OUT_FOR;
    }
}

TEST_F(FishTest, LongFallSettlesAtTwentyPixelsPerFrame) {
    fish.rect.y = 0;
    fish.dy = 0.0;
    int previous = fish.rect.y;
    int capped_steps = 0;
    // Stopping here leaves more than 20 pixels of room before each update, so the floor cannot
    // shorten a step. From rest the speed reaches 20 on the 40th frame, at y = 400.
    while (fish.rect.y + fish.height < SCREEN_HEIGHT - 20) {
        fish.update();
        const int step = fish.rect.y - previous;
        previous = fish.rect.y;
        EXPECT_LE(step, 20);
        EXPECT_LE(fish.dy, 20.0);
        if (step == 20) {
            ++capped_steps;
        } else {
            EXPECT_EQ(capped_steps, 0) << "the step shrank after reaching the cap";
        }
    }
    // Without this the test would also pass if the loop ended before the cap was reached.
    EXPECT_GT(capped_steps, 3);
}

TEST_F(FishTest, RestsOnTheScreensBottomEdge) {
    const int bottom = SCREEN_HEIGHT - fish.height;
    fish.rect.y = bottom - 3;
    fish.dy = 19.5;
    fish.update();  // would end below the edge
    EXPECT_EQ(fish.rect.y, bottom);
    EXPECT_EQ(fish.dy, 0.0);
    for (int i = 0; i < 6; ++i) {
        fish.update();
        EXPECT_EQ(fish.rect.y, bottom);
    }
    fish.swim();
    fish.update();
    EXPECT_EQ(fish.rect.y, bottom - 10) << WORKED_OUT_FOR;
}

TEST_F(FishTest, ResetDuringAFallStopsIt) {
    fish.dy = 12.5;
    fish.rect.y = 480;
    fish.reset();
    EXPECT_EQ(fish.rect.x, 250);
    EXPECT_EQ(fish.rect.y, 250);
    EXPECT_EQ(fish.dy, 0.0);
}

TEST_F(FishTest, DrawsItsPictureAtItsPlace) {
    fish.rect.y = 123;
    Canvas canvas;
    canvas.begin_overlay(screen.get());
    fish.draw(canvas);
    canvas.paint();
    // The fish's middle row is opaque somewhere; nothing is drawn outside its rectangle.
    bool ink_inside = false;
    // One column that is not black is enough, since the picture may be transparent elsewhere in
    // this row.
    for (int x = fish.rect.x; x < fish.rect.x + fish.width; ++x) {
        ink_inside =
            ink_inside || !(pixel(screen.get(), x, 123 + fish.height / 2) == Color{0, 0, 0});
    }
    EXPECT_TRUE(ink_inside);
    // The columns just outside: the rectangle covers x up to rect.x + width - 1, so rect.x + width
    // is already beyond it.
    EXPECT_EQ(pixel(screen.get(), fish.rect.x - 1, 123 + fish.height / 2), (Color{0, 0, 0}));
    EXPECT_EQ(pixel(screen.get(), fish.rect.x + fish.width, 123 + fish.height / 2),
              (Color{0, 0, 0}));
}

}  // namespace
