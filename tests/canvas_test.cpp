// How much a play frame writes: only where it can differ from the frame before. The pictures
// match up by which picture they are, so a column that leaves or enters costs only its own
// place, and a picture that moved a little is written once over its old and new places.
#include "game/canvas.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "headless.h"

namespace {

// Screen rows where each test picture stands, apart so that no two places overlap.
constexpr int ROW = 100;
constexpr int PICTURE_WIDTH = 80;
constexpr int PICTURE_HEIGHT = 60;
// A column moves this far between two frames.
constexpr int STEP = 4;

Picture opaque_picture(Color color) {
    SurfacePtr surface{SDL_CreateRGBSurfaceWithFormat(0, PICTURE_WIDTH, PICTURE_HEIGHT, 32,
                                                      SDL_PIXELFORMAT_ARGB8888)};
    SDL_FillRect(surface.get(), nullptr,
                 SDL_MapRGBA(surface->format, color.r, color.g, color.b, SDL_ALPHA_OPAQUE));
    return Picture{std::move(surface)};
}

struct FrameWrites {
    const char* name;
    // Indexes into the test's three pictures, with their x in the frame before and this one.
    std::vector<std::pair<int, int>> before;
    std::vector<std::pair<int, int>> now;
    // Pixels this frame writes.
    long pixels;
};

void PrintTo(const FrameWrites& c, std::ostream* out) {
    *out << c.name;
}

constexpr long PICTURE = long{PICTURE_WIDTH} * PICTURE_HEIGHT;
constexpr long MOVED = long{PICTURE_WIDTH + STEP} * PICTURE_HEIGHT;

class CanvasWrites : public Headless, public ::testing::WithParamInterface<FrameWrites> {
  protected:
    std::array<Picture, 3> pictures{opaque_picture(WHITE), opaque_picture(GROUND),
                                    opaque_picture(DARK_GROUND)};
    Picture text = opaque_picture(WHITE);
    Canvas canvas;

    // A play frame: the sea, then each picture on its place, then the score's picture, which
    // stays where it is.
    void paint(const std::vector<std::pair<int, int>>& placed) {
        canvas.begin_frame(screen.get());
        canvas.fill(SDL_Rect{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT}, SEA);
        for (const auto& [index, x] : placed) {
            canvas.draw(pictures.at(index), SDL_Rect{x, ROW + index * 2 * PICTURE_HEIGHT, 0, 0});
        }
        canvas.draw(text, SDL_Rect{20, 20, 0, 0});
        canvas.paint();
    }
};

long pixels_in(const std::vector<SDL_Rect>& areas) {
    long pixels = 0;
    for (const SDL_Rect& area : areas) {
        pixels += long{area.w} * area.h;
    }
    return pixels;
}

TEST_P(CanvasWrites, OnlyWhereTheFrameDiffers) {
    const FrameWrites& c = GetParam();
    paint(c.before);
    canvas.shown();
    paint(c.now);
    EXPECT_EQ(pixels_in(canvas.to_show()), c.pixels);
}

// Three columns at x 100, 300 and 500 (pictures 0, 1, 2 on rows of their own).
INSTANTIATE_TEST_SUITE_P(
    PlayFrames, CanvasWrites,
    ::testing::Values(FrameWrites{"NothingMoved", {{0, 100}, {1, 300}}, {{0, 100}, {1, 300}}, 0},
                      FrameWrites{"AllMoved",
                                  {{0, 100}, {1, 300}, {2, 500}},
                                  {{0, 96}, {1, 296}, {2, 496}},
                                  3 * MOVED},
                      FrameWrites{"TheFirstLeft",
                                  {{0, 100}, {1, 300}, {2, 500}},
                                  {{1, 296}, {2, 496}},
                                  PICTURE + 2 * MOVED},
                      FrameWrites{"OneEntered",
                                  {{0, 100}, {1, 300}},
                                  {{0, 96}, {1, 296}, {2, 500}},
                                  2 * MOVED + PICTURE}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
