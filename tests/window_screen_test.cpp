// How the screen reaches the window: the window's own surface wherever SDL gives one, and
// otherwise a streaming texture that shows the very pixels the game drew, where it drew them.
#include "platform/window_screen.h"

#include <gtest/gtest.h>

#include <vector>

#include "headless.h"

namespace {

class WindowScreenTest : public Headless {
  protected:
    WindowPtr window{SDL_CreateWindow("screen", 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, 0)};

    void SetUp() override { ASSERT_TRUE(window) << SDL_GetError(); }
};

void fill(SDL_Surface* surface, const SDL_Rect& area, Color color) {
    ASSERT_EQ(SDL_FillRect(surface, &area, pixel_value(*surface->format, color)), 0)
        << SDL_GetError();
}

TEST_F(WindowScreenTest, DrawsStraightOntoTheWindowsOwnSurfaceWhereThereIsOne) {
    WindowScreen screen{*window};
    EXPECT_FALSE(screen.through_texture());
    EXPECT_EQ(screen.surface(), SDL_GetWindowSurface(window.get()));
}

// The dummy driver's only renderer draws into the window's surface, so what the texture shows
// can be read there.
TEST_F(WindowScreenTest, TextureShowsThePixelsDrawnInTheAreasPresented) {
    TextureScreen screen{*window};
    SDL_Surface* drawn = screen.surface();
    ASSERT_EQ(drawn->w, SCREEN_WIDTH);
    ASSERT_EQ(drawn->h, SCREEN_HEIGHT);
    const Color sea{80, 180, 220};
    const Color fish{250, 120, 30};
    const Color ground{140, 120, 40};
    fill(drawn, {0, 0, SCREEN_WIDTH, SCREEN_HEIGHT}, sea);
    fill(drawn, {250, 300, 56, 40}, fish);
    screen.present({{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT}});
    SDL_Surface* shown = SDL_GetWindowSurface(window.get());
    ASSERT_NE(shown, nullptr) << SDL_GetError();
    EXPECT_EQ(pixel(shown, 0, 0), sea);
    EXPECT_EQ(pixel(shown, 250, 300), fish);
    EXPECT_EQ(pixel(shown, 305, 339), fish);
    EXPECT_EQ(pixel(shown, 306, 340), sea);
    EXPECT_EQ(pixel(shown, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1), sea);

    // A later frame writes two strips and presents one: only that one is shown anew.
    fill(screen.surface(), {0, 650, SCREEN_WIDTH, 50}, ground);
    fill(screen.surface(), {0, 0, 10, 10}, ground);
    screen.present({{0, 650, SCREEN_WIDTH, 50}});
    EXPECT_EQ(pixel(shown, 0, 649), sea);
    EXPECT_EQ(pixel(shown, 0, 650), ground);
    EXPECT_EQ(pixel(shown, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1), ground);
    EXPECT_EQ(pixel(shown, 0, 0), sea);
    EXPECT_EQ(pixel(shown, 250, 300), fish);
}

}  // namespace
