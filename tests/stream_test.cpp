// The pipe stream: when columns enter, which go, what scores and when a round ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "game/canvas.h"
#include "game/game.h"
#include "game/random.h"
#include "headless.h"
#include "platform/picture.h"

namespace {

// The first round's frames below are worked out by hand for columns that enter at x = 900 and
// move 4 pixels a frame, and a first spawn mark of 100. Another tuning fails them; this says
// why. The other tests here take the game's constants.
constexpr const char* WORKED_OUT_FOR =
    "worked out for columns scrolling 4 pixels a frame and a first spawn mark of 100";

TEST(StreamTuning, IsWhatTheFirstRoundWasWorkedOutFor) {
    EXPECT_EQ(SCROLL_SPEED, 4) << WORKED_OUT_FOR;
    EXPECT_EQ(FIRST_PIPE_POS, 100) << WORKED_OUT_FOR;
}

class StreamTest : public Headless {
  protected:
    Game game;

    void press_space() {
        push(space_down());
        ASSERT_FALSE(game.process_events());
    }

    // One frame of the game's own loop: the events, then the menu or the play frame.
    void next_frame() { ASSERT_FALSE(run_frame(game, screen.get())); }

    // Holds the fish still in the middle of the opening of the next column it meets, so
    // that a round lasts as long as a test needs. Placed, not flown (as tests/autopilot.h
    // flies it): these tests are about the stream, and no random column may end them early.
    void steer() {
        if (const auto opening = next_opening(game)) {
            game.fish.rect.y = (opening->top + opening->bottom - game.fish.height) / 2;
            game.fish.dy = -0.5;  // gravity brings it to a standstill in the next update
        }
    }

    void steered_frame() {
        steer();
        next_frame();
        ASSERT_FALSE(game.menu_on) << "the steered fish crashed";
    }

    bool shows_only(const SDL_Rect& area, Color color) {
        for (int y = area.y; y < area.y + area.h; ++y) {
            for (int x = area.x; x < area.x + area.w; ++x) {
                if (!(pixel(screen.get(), x, y) == color)) {
                    return false;
                }
            }
        }
        return true;
    }

    // The top-left corner of the screen, left of the menu box, shows "Score: " and score in
    // white on the sea, exactly as the score text is drawn there.
    void expect_score_shown(unsigned score) {
        const SurfacePtr expected{SDL_CreateRGBSurfaceWithFormat(0, SCREEN_WIDTH, SCREEN_HEIGHT, 32,
                                                                 SDL_PIXELFORMAT_RGB888)};
        fill_rect(expected.get(), SDL_Rect{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT}, SEA);
        Canvas on_expected;
        on_expected.begin_overlay(expected.get());
        game.draw_text(on_expected, "Score: " + std::to_string(score), game.font, 100, 50, WHITE);
        on_expected.paint();
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 230; ++x) {
                ASSERT_EQ(pixel(screen.get(), x, y), pixel(expected.get(), x, y))
                    << "the score text differs at (" << x << ", " << y << ")";
            }
        }
    }

    // Puts a column right on the fish, so that the next logic step finds a hit. Its x is
    // off the grid of 4 that spawn marks lie on, so it never spawns by chance.
    static void place_on_fish(Pipe& pipe, const Fish& fish) {
        pipe.lpipe_rect.x = pipe.spipe_rect.x = fish.rect.x - 3;
        pipe.lpipe_rect.y = fish.rect.y - pipe.lpipe_height / 2;
    }
};

TEST_F(StreamTest, FirstSpawnComesInThe201stPlayFrame) {
    // The frame that takes the SPACE press is the round's first play frame.
    push(space_down());
    for (int frame = 1; frame <= 200; ++frame) {
        steered_frame();
        ASSERT_EQ(game.score, 0u) << "frame " << frame << ", " << WORKED_OUT_FOR;
        ASSERT_EQ(game.pipes.size(), 1u) << WORKED_OUT_FOR;
    }
    EXPECT_EQ(game.pipes.front().spipe_rect.x, 100) << WORKED_OUT_FOR;
    steered_frame();
    EXPECT_EQ(game.score, 1u) << WORKED_OUT_FOR;
    ASSERT_EQ(game.pipes.size(), 2u) << WORKED_OUT_FOR;
    EXPECT_EQ(game.pipes.back().spipe_rect.x, 896) << WORKED_OUT_FOR;
    EXPECT_EQ(game.pipes.back().lpipe_rect.x, 896) << WORKED_OUT_FOR;
    // And the new column is in that frame's picture, at its right edge.
    bool drawn = false;
    for (int y = 0; y < 640 && !drawn; ++y) {
        drawn = !(pixel(screen.get(), 897, y) == SEA);
    }
    EXPECT_TRUE(drawn);
}

TEST_F(StreamTest, ColumnsKeepEnteringAtTheDrawnSpacingAndScoreCountsThem) {
    press_space();
    int spawned = 0;
    int removed = 0;
    // Columns are at most SCREEN_WIDTH apart: this is room for more than a dozen of them.
    const int frames = 15 * SCREEN_WIDTH / SCROLL_SPEED;
    for (int frame = 0; frame < frames; ++frame) {
        const std::uint64_t front = game.pipes.front().lpipe.serial();
        const int mark = game.pipe_pos;
        const bool spawn = game.pipes.back().spipe_rect.x == mark;
        steered_frame();
        if (spawn) {
            ++spawned;
            const Pipe& newest = game.pipes.back();
            const Pipe& previous = game.pipes[game.pipes.size() - 2];
            EXPECT_EQ(newest.spipe_rect.x - previous.spipe_rect.x, SCREEN_WIDTH - mark);
        }
        if (game.pipes.front().lpipe.serial() != front) {
            ++removed;
            EXPECT_GE(game.pipe_pos, PIPE_POS_FIRST);
            EXPECT_LT(game.pipe_pos, PIPE_POS_LAST);
            EXPECT_EQ((game.pipe_pos - PIPE_POS_FIRST) % PIPE_POS_STEP, 0);
        }
        ASSERT_LE(game.pipes.size(), 2u);
    }
    EXPECT_EQ(game.score, static_cast<unsigned>(spawned));
    EXPECT_GT(spawned, 10);
    EXPECT_GT(removed, 10);
}

TEST_F(StreamTest, LaterRoundsSpawnAtTheCarriedOverMark) {
    press_space();
    while (game.pipe_pos == FIRST_PIPE_POS) {
        steered_frame();
    }
    const int mark = game.pipe_pos;
    place_on_fish(game.pipes.front(), game.fish);
    next_frame();
    ASSERT_TRUE(game.menu_on);
    press_space();
    EXPECT_EQ(game.pipe_pos, mark);
    const int expected_frame = (SCREEN_WIDTH - mark) / SCROLL_SPEED + 1;
    for (int frame = 1; frame < expected_frame; ++frame) {
        steered_frame();
        ASSERT_EQ(game.score, 0u) << "frame " << frame;
    }
    steered_frame();
    EXPECT_EQ(game.score, 1u);
    EXPECT_EQ(game.pipes.size(), 2u);
}

TEST_F(StreamTest, SpawnAndCrashInOnePassBothTakeEffect) {
    press_space();
    Pipe& column = game.pipes.front();
    place_on_fish(column, game.fish);
    game.pipe_pos = column.spipe_rect.x;
    game.run_logic();
    EXPECT_EQ(game.score, 1u);
    EXPECT_EQ(game.pipes.size(), 2u);
    EXPECT_TRUE(game.menu_on);
    EXPECT_EQ(Mix_PlayingMusic(), 0);
}

TEST_F(StreamTest, RemovalAndCrashInOnePassAndTheNewMarkCarriesOver) {
    press_space();
    game.pipes.emplace_back();
    game.pipes.front().spipe_rect.x = game.pipes.front().lpipe_rect.x = -200;
    place_on_fish(game.pipes.back(), game.fish);
    game.run_logic();
    EXPECT_TRUE(game.menu_on);
    ASSERT_EQ(game.pipes.size(), 1u);
    const int mark = game.pipe_pos;
    EXPECT_NE(mark, FIRST_PIPE_POS);
    press_space();
    EXPECT_EQ(game.pipe_pos, mark);
}

TEST_F(StreamTest, ColumnBehindARemovalSpawnsInTheSamePass) {
    press_space();
    game.pipes.emplace_back();
    seed_random(99);
    const int next_mark = random_step(PIPE_POS_FIRST, PIPE_POS_LAST, PIPE_POS_STEP);
    seed_random(99);
    Pipe& front = game.pipes.front();
    front.spipe_rect.x = front.lpipe_rect.x = -front.spipe_width;
    Pipe& second = game.pipes.back();
    second.spipe_rect.x = second.lpipe_rect.x = next_mark;
    game.fish.rect.y = 0;
    second.lpipe_rect.y = second.spipe_rect.y = 600;  // keep the fish clear
    game.run_logic();
    EXPECT_EQ(game.pipe_pos, next_mark);
    EXPECT_EQ(game.score, 1u);
    ASSERT_EQ(game.pipes.size(), 2u);
    EXPECT_EQ(game.pipes.back().spipe_rect.x, 900);
    EXPECT_FALSE(game.menu_on);
}

TEST_F(StreamTest, CrashFrameIsStillDrawnThenNothingMovesUntilSpace) {
    press_space();
    for (int frame = 0; frame < 30; ++frame) {
        steered_frame();
    }
    game.score = 3;
    // The column's last pixel column on the fish's first: one step on, it would be clear. The
    // crash test sees the positions drawn in the frame before, so this frame ends the round,
    // and it still moves the column on and draws it. Fish and column are kept low and left of
    // the menu box's right half, so that the box's area and the score text show only sea.
    game.fish.rect.y = 300;
    Pipe& column = game.pipes.front();
    int x_before = game.fish.rect.x + 1 - column.lpipe_width;
    x_before += x_before % 4 == 0 ? 1 : 0;  // off the grid of spawn marks
    column.lpipe_rect.x = column.spipe_rect.x = x_before;
    column.lpipe_rect.y = game.fish.rect.y + game.fish.height - 1;
    column.spipe_rect.y = SCREEN_HEIGHT + 2 - column.spipe_height;
    ASSERT_LE(game.fish.rect.x + game.fish.width, 450);
    next_frame();
    ASSERT_TRUE(game.menu_on) << "the crash test did not see the column where it was drawn";
    EXPECT_EQ(column.spipe_rect.x, x_before - SCROLL_SPEED) << "the crash frame still moves";
    // That frame shows the play frame alone; the menu box comes over it from the next one.
    EXPECT_TRUE(shows_only(SDL_Rect{450, 300, 220, 100}, SEA)) << "the box came a frame early";
    expect_score_shown(3);
    const int x_crash = game.pipes.front().spipe_rect.x;
    const int fish_y = game.fish.rect.y;
    next_frame();
    EXPECT_EQ(pixel(screen.get(), 669, 350), DARK_GROUND) << "the box's outline";
    EXPECT_EQ(pixel(screen.get(), 660, 320), GROUND) << "the box's inside";
    for (int menu_frame = 1; menu_frame < 20; ++menu_frame) {
        next_frame();
    }
    EXPECT_EQ(game.pipes.front().spipe_rect.x, x_crash);
    EXPECT_EQ(game.fish.rect.y, fish_y);
    EXPECT_EQ(game.score, 3u);
    // The frozen frame shows around the menu box, with the round's final score.
    EXPECT_EQ(pixel(screen.get(), 450, 200), SEA);
    EXPECT_EQ(pixel(screen.get(), 240, 310), GROUND);
    expect_score_shown(3);
    press_space();
    EXPECT_EQ(game.score, 0u);
    EXPECT_EQ(game.pipes.size(), 1u);
    EXPECT_EQ(game.pipes.front().spipe_rect.x, 900);
}

}  // namespace
