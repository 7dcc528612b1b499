// Game modes, input batches and the pictures of the menu and of a play frame.
#include "game/game.h"

#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless.h"

namespace {

// Headless, as the base, brings up the media layer and the screen before the Game member is built
// and takes them down after it is gone. Each test gets a Game of its own, still in menu mode.
class GameTest : public Headless {
  protected:
    Game game;

    // Gets from the menu into a round by the real input path: one space press, handled by
    // process_events, whose false result means no quit was seen. No frame is played here, so the
    // column has not yet moved and the fish is still at rest. A failed ASSERT returns from this
    // helper only, and the calling test carries on.
    void start_round() {
        push(space_down());
        ASSERT_FALSE(game.process_events());
        ASSERT_FALSE(game.menu_on);
    }
};

TEST_F(GameTest, StartsInMenuModeWithOneColumnAndNoScore) {
    EXPECT_TRUE(game.menu_on);
    EXPECT_EQ(game.score, 0u);
    EXPECT_EQ(game.pipes.size(), 1u);
    EXPECT_EQ(game.pipe_pos, 100);
    EXPECT_EQ(Mix_PlayingMusic(), 0);
}

// One row of the table below: the events queued together, and the state expected after a single
// process_events call has handled them.
struct Batch {
    const char* name;
    bool start_in_menu;
    std::vector<SDL_Event> events;
    bool quit;
    bool menu_on_after;
    // Compared exactly: no frame runs in these tests, so gravity never alters the speed. It is
    // either the resting 0.0 or a full KICK_SPEED.
    double fish_dy_after;
};

// Test names and failure messages show the case by its name.
void PrintTo(const Batch& c, std::ostream* out) {
    *out << c.name;
}

class EventBatch : public GameTest, public ::testing::WithParamInterface<Batch> {};

TEST_P(EventBatch, IsHandledInArrivalOrder) {
    const Batch& batch = GetParam();
    // start_round takes its own space press off the queue, so the batch below is all that
    // process_events finds.
    if (!batch.start_in_menu) {
        start_round();
    }
    for (const SDL_Event& event : batch.events) {
        push(event);
    }
    EXPECT_EQ(game.process_events(), batch.quit);
    EXPECT_EQ(game.menu_on, batch.menu_on_after);
    EXPECT_EQ(game.fish.dy, batch.fish_dy_after);
    // Whatever stood behind a quit request was dropped with it.
    EXPECT_FALSE(game.process_events());
    EXPECT_EQ(game.menu_on, batch.menu_on_after);
    EXPECT_EQ(game.fish.dy, batch.fish_dy_after);
}

const SDL_Event SPACE = space_down();
const SDL_Event SPACE_REPEAT = key_event(SDL_KEYDOWN, SDLK_SPACE, 1);
const SDL_Event SPACE_UP = key_event(SDL_KEYUP, SDLK_SPACE);
// Expected to count as a plain space press in both modes: it starts a round from the menu and
// kicks during play.
const SDL_Event SHIFT_SPACE = key_event(SDL_KEYDOWN, SDLK_SPACE, 0, KMOD_LSHIFT | KMOD_CTRL);
const SDL_Event RETURN = key_event(SDL_KEYDOWN, SDLK_RETURN);
const SDL_Event QUIT = quit_request();

SDL_Event mouse_click() {
    SDL_Event event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = SDL_BUTTON_LEFT;
    return event;
}

// The order inside a batch decides the outcome. In {SPACE, QUIT, SPACE} from the menu, the first
// press starts the round, the quit makes process_events return true, and the last press is
// dropped, so the speed stays 0.0. In {SPACE, SPACE} the second press already meets play mode and
// kicks.
INSTANTIATE_TEST_SUITE_P(
    Batches, EventBatch,
    ::testing::Values(
        Batch{"MenuQuitDropsTheSpaceBehindIt", true, {QUIT, SPACE}, true, true, 0.0},
        Batch{"MenuSpaceStartsARound", true, {SPACE}, false, false, 0.0},
        Batch{"MenuSecondSpaceAlreadyKicks", true, {SPACE, SPACE}, false, false, KICK_SPEED},
        Batch{"MenuSpaceThenQuit", true, {SPACE, QUIT, SPACE}, true, false, 0.0},
        Batch{"MenuIgnoresAutoRepeat", true, {SPACE_REPEAT}, false, true, 0.0},
        Batch{"MenuIgnoresOtherInput", true, {RETURN, SPACE_UP, mouse_click()}, false, true, 0.0},
        Batch{"MenuIgnoresModifiers", true, {SHIFT_SPACE}, false, false, 0.0},
        Batch{"PlaySpaceKicks", false, {SPACE}, false, false, KICK_SPEED},
        Batch{"PlayModifiedSpaceKicks", false, {SHIFT_SPACE}, false, false, KICK_SPEED},
        Batch{"PlayIgnoresAutoRepeat", false, {SPACE_REPEAT, SPACE_UP}, false, false, 0.0},
        Batch{"PlayOtherKeysDoNotKick", false, {RETURN, mouse_click()}, false, false, 0.0},
        Batch{"PlayQuitDropsTheKickBehindIt", false, {QUIT, SPACE}, true, false, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameTest, RoundStartResetsScoreFishAndStreamAndPlaysTheMusic) {
    // Every value set here differs from its starting one, so the checks after start_round can tell
    // a reset from a value nobody touched. The extra column must go as well, leaving one at the
    // right edge.
    game.score = 7;
    game.fish.rect.y = 600;
    game.fish.dy = 6.5;
    game.pipes.emplace_back();
    game.pipe_pos = 232;
    start_round();
    EXPECT_EQ(game.score, 0u);
    EXPECT_EQ(game.fish.rect.y, 250);
    EXPECT_EQ(game.fish.dy, 0.0);
    ASSERT_EQ(game.pipes.size(), 1u);
    EXPECT_EQ(game.pipes.front().spipe_rect.x, 900);
    EXPECT_EQ(game.pipe_pos, 232) << "the spawn mark carries over between rounds";
    EXPECT_EQ(Mix_PlayingMusic(), 1);
}

constexpr Color BLACK{0, 0, 0};

// The bounding box of the pixels in [x0, x1) x [y0, y1) that differ from background.
SDL_Rect ink_box(SDL_Surface* surface, SDL_Rect area, Color background) {
    // The bounds start inside out, so the first differing pixel sets all four. If no pixel differs
    // they stay that way and the size comes out negative: a 250 x 120 area gives w = -250 and h =
    // -120, which cannot equal the box of visible text.
    int left = area.x + area.w;
    int right = area.x - 1;
    int top = area.y + area.h;
    int bottom = area.y - 1;
    for (int y = area.y; y < area.y + area.h; ++y) {
        for (int x = area.x; x < area.x + area.w; ++x) {
            if (!(pixel(surface, x, y) == background)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return SDL_Rect{left, top, right - left + 1, bottom - top + 1};
}

// Where text drawn centred on (x, y) must put its ink: the rendered picture's own ink box,
// shifted to a top-left corner of x - floor(w / 2), y - floor(h / 2).
SDL_Rect expected_ink(TTF_Font* font, const std::string& text, int x, int y) {
    const SurfacePtr rendered{
        TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 255, 255, 255})};
    // The blended text has an alpha channel, while pixel and ink_box compare colours only.
    // Blitting it onto a new, black surface without alpha turns transparent pixels black, so just
    // the visible ones count as ink.
    const SurfacePtr opaque{
        SDL_CreateRGBSurfaceWithFormat(0, rendered->w, rendered->h, 32, SDL_PIXELFORMAT_RGB888)};
    SDL_BlitSurface(rendered.get(), nullptr, opaque.get(), nullptr);
    SDL_Rect ink = ink_box(opaque.get(), SDL_Rect{0, 0, rendered->w, rendered->h}, BLACK);
    // Integer division gives the floor: a picture 41 wide centred on 301 starts at 301 - 20 = 281.
    // The ink's own offset inside the picture is added to that.
    ink.x += x - rendered->w / 2;
    ink.y += y - rendered->h / 2;
    return ink;
}

void expect_same_rect(const SDL_Rect& actual, const SDL_Rect& expected) {
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.w, expected.w);
    EXPECT_EQ(actual.h, expected.h);
}

TEST_F(GameTest, TextIsCentredWithTheFloorOfHalfItsSize) {
    // An odd and an even rendered width, at points away from the edges.
    for (const std::string text : {"Score: 0", "Score: 10", "i"}) {
        SCOPED_TRACE(text);
        // Clears the text of the previous pass, whose ink would otherwise widen the box measured
        // for this one.
        SDL_FillRect(screen.get(), nullptr, 0);
        game.canvas.begin_overlay(screen.get());
        game.draw_text(game.canvas, text, game.font, 301, 200, WHITE);
        game.canvas.paint();
        expect_same_rect(ink_box(screen.get(), SDL_Rect{0, 0, 900, 700}, BLACK),
                         expected_ink(game.font.get(), text, 301, 200));
    }
}

TEST_F(GameTest, MenuBoxIsDrawnOverTheBlackScreen) {
    game.display_menu(screen.get());
    struct Probe {
        int x, y;
        Color color;
    };
    // The probes sit on both sides of each edge. The box covers x 230 to 669 and y 300 to 399,
    // with a border 4 pixels wide, which leaves x 234 to 665 and y 304 to 395 for the inside.
    const std::vector<Probe> probes{
        {229, 350, BLACK},       {230, 350, DARK_GROUND}, {233, 350, DARK_GROUND},
        {234, 320, GROUND},      {669, 350, DARK_GROUND}, {666, 350, DARK_GROUND},
        {665, 320, GROUND},      {670, 350, BLACK},       {450, 299, BLACK},
        {450, 300, DARK_GROUND}, {450, 303, DARK_GROUND}, {450, 304, GROUND},
        {450, 395, GROUND},      {450, 396, DARK_GROUND}, {450, 399, DARK_GROUND},
        {450, 400, BLACK},       {240, 310, GROUND},      {0, 0, BLACK},
    };
    for (const Probe& probe : probes) {
        EXPECT_EQ(pixel(screen.get(), probe.x, probe.y), probe.color)
            << "at (" << probe.x << ", " << probe.y << ")";
    }
    // The area is exactly the inside of the box, 432 x 92 from (234, 304). One pixel more would
    // take in the border, which would count as ink against GROUND.
    expect_same_rect(ink_box(screen.get(), SDL_Rect{234, 304, 432, 92}, GROUND),
                     expected_ink(game.font.get(), "Press Space Key to Play", 450, 350));
}

TEST_F(GameTest, PlayFrameDrawsSeaGroundFishColumnAndScore) {
    // The round starts in the frame that takes the SPACE press, and that frame is played.
    push(space_down());
    ASSERT_FALSE(run_frame(game, screen.get()));
    SDL_Surface* s = screen.get();
    // The column entered at the right edge and moved once.
    const int column_x = SCREEN_WIDTH - SCROLL_SPEED;
    // The left edge, the middle and the last pixel before the column, so the ground is checked
    // across the width without touching the column.
    for (int x : {0, 450, column_x - 1}) {
        EXPECT_EQ(pixel(s, x, 648), SEA) << x;
        for (int y = 649; y <= 652; ++y) {
            EXPECT_EQ(pixel(s, x, y), DARK_GROUND) << x << ", " << y;
        }
        EXPECT_EQ(pixel(s, x, 653), GROUND) << x;
        EXPECT_EQ(pixel(s, x, 699), GROUND) << x;
    }
    EXPECT_EQ(pixel(s, 600, 300), SEA);
    // The fish moved once, by gravity with the fraction dropped.
    const SDL_Rect& fish = game.fish.rect;
    // The first update raises the speed from 0 to 0.5, and the cast drops the fraction, so the
    // fish is still at 250 after this frame.
    EXPECT_EQ(fish.y, FISH_START_Y + static_cast<int>(GRAVITY));
    // The area reaches 50 pixels beyond the fish to the left and above, so stray drawing there
    // would show. The checks are bounds, not equalities, because the picture may have transparent
    // edges.
    const SDL_Rect fish_ink = ink_box(s, SDL_Rect{fish.x - 50, fish.y - 50, 150, 120}, SEA);
    EXPECT_GE(fish_ink.x, fish.x);
    EXPECT_LE(fish_ink.x + fish_ink.w, fish.x + game.fish.width);
    EXPECT_GE(fish_ink.y, fish.y);
    EXPECT_LE(fish_ink.y + fish_ink.h, fish.y + game.fish.height);
    const Pipe& column = game.pipes.front();
    EXPECT_EQ(column.spipe_rect.x, column_x);
    // The last 20 pixel columns of the screen, stopped at y 640 to stay above the ground that
    // begins at 649.
    const SDL_Rect column_ink = ink_box(s, SDL_Rect{880, 0, 20, 640}, SEA);
    EXPECT_EQ(column_ink.x + column_ink.w, SCREEN_WIDTH);
    EXPECT_GE(column_ink.x, column_x);
    // This corner ends at x 250 and y 120, short of the fish and the column, so the score is the
    // only ink in it.
    expect_same_rect(ink_box(s, SDL_Rect{0, 0, 250, 120}, SEA),
                     expected_ink(game.font.get(), "Score: 0", 100, 50));
}

TEST_F(GameTest, FrameThatSeesAQuitRequestIsStillCompleted) {
    push(quit_request());
    EXPECT_TRUE(run_frame(game, screen.get()));
    EXPECT_EQ(pixel(screen.get(), 240, 310), GROUND) << "the menu box was drawn";
    // The quit request was used up by the frame before, so the same game can still start a round
    // and be tested in play mode.
    start_round();
    push(quit_request());
    EXPECT_TRUE(run_frame(game, screen.get()));
    EXPECT_EQ(game.pipes.front().spipe_rect.x, SCREEN_WIDTH - SCROLL_SPEED)
        << "the play frame moved the column";
    EXPECT_EQ(pixel(screen.get(), 450, 200), SEA) << "and drew the sea";
}

TEST_F(GameTest, ScoreTextShowsTheCurrentScore) {
    start_round();
    // Draws "Score: 0" first. The second frame must cover it completely, or its remains would show
    // up in the ink box of "Score: 42".
    game.display_frame(screen.get());
    game.score = 42;
    game.display_frame(screen.get());
    expect_same_rect(ink_box(screen.get(), SDL_Rect{0, 0, 250, 120}, SEA),
                     expected_ink(game.font.get(), "Score: 42", 100, 50));
}

}  // namespace
