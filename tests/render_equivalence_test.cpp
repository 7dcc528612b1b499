// The game's fast drawing (pictures converted and run-length encoded at load, the direct
// fill, the text cache) against the same frames drawn the plain way: SDL's own fill,
// pictures straight from IMG_Load, text rendered afresh. No speed-up may change the picture.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game.h"
#include "headless.h"
#include "picture.h"
#include "resource_path.h"

namespace {

// SDL blends a run-length encoded picture with its own rounding, which can differ from the
// plain blitter's by one level in a channel where a pixel is partly transparent. A picture
// drawn in the wrong place or the wrong order differs by far more.
constexpr int BLEND_TOLERANCE = 1;

struct Difference {
    int largest = 0;  // the largest difference in any channel of any pixel
    int pixels = 0;   // how many pixels differ at all
    int x = -1;       // where the largest difference first occurs
    int y = -1;
};

std::ostream& operator<<(std::ostream& out, const Difference& d) {
    return out << d.pixels << " pixels differ, by up to " << d.largest << " at (" << d.x << ", "
               << d.y << ")";
}

Difference compare(SDL_Surface* actual, SDL_Surface* expected) {
    Difference difference;
    for (int y = 0; y < actual->h; ++y) {
        for (int x = 0; x < actual->w; ++x) {
            const Color a = pixel(actual, x, y);
            const Color e = pixel(expected, x, y);
            const int largest =
                std::max({std::abs(a.r - e.r), std::abs(a.g - e.g), std::abs(a.b - e.b)});
            if (largest == 0) {
                continue;
            }
            ++difference.pixels;
            if (largest > difference.largest) {
                difference = Difference{largest, difference.pixels, x, y};
            }
        }
    }
    return difference;
}

SurfacePtr blank_screen() {
    return SurfacePtr{
        SDL_CreateRGBSurfaceWithFormat(0, SCREEN_WIDTH, SCREEN_HEIGHT, 32, SDL_PIXELFORMAT_RGB888)};
}

SurfacePtr plain_load(const std::string& relative_path) {
    SurfacePtr picture{IMG_Load(resource_path(relative_path).c_str())};
    if (!picture) {
        ADD_FAILURE() << relative_path << ": " << IMG_GetError();
    }
    return picture;
}

void plain_fill(SDL_Surface* screen, SDL_Rect area, Color color) {
    SDL_FillRect(screen, &area, SDL_MapRGB(screen->format, color.r, color.g, color.b));
}

void plain_blit(SDL_Surface* screen, SDL_Surface* picture, SDL_Rect at) {
    SDL_BlitSurface(picture, nullptr, screen, &at);
}

void plain_text(SDL_Surface* screen, TTF_Font* font, const std::string& text, Color color, int x,
                int y) {
    const SurfacePtr rendered{
        TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{color.r, color.g, color.b, 255})};
    ASSERT_TRUE(rendered) << TTF_GetError();
    plain_blit(screen, rendered.get(),
               SDL_Rect{x - rendered->w / 2, y - rendered->h / 2, rendered->w, rendered->h});
}

// Draws what the game's frames should show, from the game's state, the plain way.
class PlainPainter {
  public:
    PlainPainter()
        : fish(plain_load("assets/fish.png")), long_pipe(plain_load("assets/pipe01.png")) {
        for (const char* name : {"assets/pipe02.png", "assets/pipe03.png", "assets/pipe04.png",
                                 "assets/pipe05.png", "assets/pipe06.png"}) {
            SurfacePtr picture = plain_load(name);
            const int height = picture->h;
            alternates[height] = std::move(picture);
        }
    }

    // A column does not say which alternate it drew, but their heights all differ.
    bool tells_alternates_apart() const { return alternates.size() == 5; }

    void play_frame(SDL_Surface* screen, const Game& game) const {
        plain_fill(screen, SDL_Rect{0, 0, 900, 700}, SEA);
        plain_fill(screen, SDL_Rect{0, 650, 900, 50}, GROUND);
        plain_fill(screen, SDL_Rect{0, 649, 900, 4}, DARK_GROUND);
        plain_blit(screen, fish.get(), game.fish.rect);
        for (const Pipe& pipe : game.pipes) {
            plain_blit(screen, long_pipe.get(), pipe.lpipe_rect);
            plain_blit(screen, alternates.at(pipe.spipe_height).get(), pipe.spipe_rect);
        }
        plain_text(screen, game.font.get(), "Score: " + std::to_string(game.score), WHITE, 100, 50);
    }

    static void menu(SDL_Surface* screen, const Game& game) {
        plain_fill(screen, SDL_Rect{230, 300, 440, 100}, GROUND);
        for (const SDL_Rect edge : {SDL_Rect{230, 300, 440, 4}, SDL_Rect{230, 396, 440, 4},
                                    SDL_Rect{230, 300, 4, 100}, SDL_Rect{666, 300, 4, 100}}) {
            plain_fill(screen, edge, DARK_GROUND);
        }
        plain_text(screen, game.font.get(), "Press Space Key to Play", DARK_GROUND, 450, 350);
    }

  private:
    SurfacePtr fish;
    SurfacePtr long_pipe;
    std::map<int, SurfacePtr> alternates;
};

class RenderEquivalence : public Headless {
  protected:
    void SetUp() override { ASSERT_TRUE(plain.tells_alternates_apart()); }

    void expect_same(const char* what) {
        const Difference difference = compare(screen.get(), expected.get());
        EXPECT_LE(difference.largest, BLEND_TOLERANCE) << what << ": " << difference;
    }

    std::unique_ptr<Game> game = std::make_unique<Game>();
    PlainPainter plain;
    SurfacePtr expected = blank_screen();
};

TEST_F(RenderEquivalence, MenuOverTheBlackScreenAndOverAPlayFrame) {
    game->display_menu(screen.get());
    PlainPainter::menu(expected.get(), *game);
    expect_same("menu at start-up");

    game->menu_on = false;
    game->display_frame(screen.get());
    game->display_menu(screen.get());
    plain.play_frame(expected.get(), *game);
    PlainPainter::menu(expected.get(), *game);
    expect_same("menu over the last play frame");
}

// One game through a run of scenes, so that anything kept from frame to frame (the score's
// picture above all) has to follow the changes; the menu in between renders other text.
TEST_F(RenderEquivalence, PlayFramesFollowTheScenesTheyShow) {
    struct Scene {
        const char* name;
        int fish_y;
        std::vector<int> column_x;  // where each column stands before the frame moves it
        std::uint32_t score;
        bool menu_after;
    };
    const std::vector<Scene> scenes{
        {"a round's first frame", 250, {900}, 0, false},
        {"columns at both edges, the fish at the top", 0, {-60, 420, 903}, 9, false},
        {"the score reaches two digits", 660, {30, 600}, 10, false},
        {"the same score again", 300, {-80, 500}, 10, true},
        {"after the menu, the score it had", 120, {200, 830}, 10, false},
        {"a long score", 400, {350}, 123456, false},
    };
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(scene.name);
        game->pipes.clear();
        for (const int x : scene.column_x) {
            Pipe& column = game->pipes.emplace_back();
            column.lpipe_rect.x = x;
            column.spipe_rect.x = x;
        }
        game->fish.rect.y = scene.fish_y;
        game->fish.dy = 0.0;
        game->score = scene.score;
        game->display_frame(screen.get());
        plain.play_frame(expected.get(), *game);
        expect_same("play frame");
        if (scene.menu_after) {
            game->display_menu(screen.get());
            PlainPainter::menu(expected.get(), *game);
            expect_same("menu");
        }
    }
}

// The direct fill has to clip exactly as SDL_FillRect does, or it writes past the screen.
TEST_F(RenderEquivalence, FillClipsLikeSdl) {
    struct Case {
        const char* name;
        SDL_Rect area;
        SDL_Rect clip;
    };
    const SDL_Rect whole{0, 0, 900, 700};
    const std::vector<Case> cases{
        {"inside", {10, 20, 30, 40}, whole},
        {"over the top-left corner", {-5, -7, 30, 40}, whole},
        {"over the bottom-right corner", {880, 690, 50, 50}, whole},
        {"outside", {900, 0, 10, 10}, whole},
        {"empty", {100, 100, 0, 10}, whole},
        {"larger than the screen", {-10, -10, 1000, 800}, whole},
        {"across a clip rectangle", {0, 0, 900, 700}, {100, 50, 200, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (SDL_Surface* surface : {screen.get(), expected.get()}) {
            SDL_SetClipRect(surface, nullptr);
            SDL_FillRect(surface, nullptr, 0);
            SDL_SetClipRect(surface, &c.clip);
        }
        fill_rect(screen.get(), c.area, SEA);
        plain_fill(expected.get(), c.area, SEA);
        EXPECT_EQ(compare(screen.get(), expected.get()).pixels, 0);
    }
}

// The text cache hands back a picture only for exactly the text, colour and font asked for.
TEST_F(RenderEquivalence, TextCacheFollowsTextColourAndFont) {
    const FontPtr small_font{
        TTF_OpenFont(resource_path("assets/NanumGothicCoding-Bold.ttf").c_str(), 20)};
    ASSERT_TRUE(small_font) << TTF_GetError();
    struct Request {
        const char* text;
        Color color;
        TTF_Font* font;
    };
    const std::vector<Request> requests{
        {"Score: 7", WHITE, game->font.get()},       {"Score: 7", WHITE, game->font.get()},
        {"Score: 8", WHITE, game->font.get()},       {"Score: 8", DARK_GROUND, game->font.get()},
        {"Score: 8", DARK_GROUND, small_font.get()}, {"Score: 7", WHITE, game->font.get()},
    };
    RenderedText cache;
    for (const Request& request : requests) {
        SCOPED_TRACE(std::string(request.text) +
                     (request.font == small_font.get() ? " small" : ""));
        for (SDL_Surface* surface : {screen.get(), expected.get()}) {
            SDL_FillRect(surface, nullptr, 0);
        }
        SDL_Surface* picture = render_text(cache, request.text, request.font, request.color);
        draw_text_picture(screen.get(), picture, SDL_Rect{300, 300, 0, 0});
        plain_text(expected.get(), request.font, request.text, request.color, 300 + picture->w / 2,
                   300 + picture->h / 2);
        expect_same("text");
    }
}

// Text drawn partly or wholly off the screen shows exactly the part of it that lies on the
// screen, and touches nothing else.
TEST_F(RenderEquivalence, TextClipsAtTheScreensEdges) {
    RenderedText cache;
    SDL_Surface* picture = render_text(cache, "Score: 88", game->font.get(), WHITE);
    const SDL_Rect whole{0, 0, 900, 700};
    const SDL_Rect reference{300, 300, picture->w, picture->h};
    fill_rect(expected.get(), whole, SEA);
    draw_text_picture(expected.get(), picture, reference);
    const std::vector<SDL_Point> corners{
        {-10, -7}, {900 - picture->w / 2, 700 - picture->h / 2}, {-picture->w, 0}, {905, 10}};
    for (const SDL_Point corner : corners) {
        SCOPED_TRACE(std::to_string(corner.x) + ", " + std::to_string(corner.y));
        fill_rect(screen.get(), whole, SEA);
        draw_text_picture(screen.get(), picture, SDL_Rect{corner.x, corner.y, 0, 0});
        int wrong = 0;
        for (int y = 0; y < 700; ++y) {
            for (int x = 0; x < 900; ++x) {
                const SDL_Point inside{x - corner.x, y - corner.y};
                const SDL_Rect text_rect{0, 0, picture->w, picture->h};
                const bool covered = SDL_PointInRect(&inside, &text_rect) == SDL_TRUE;
                const Color want =
                    covered ? pixel(expected.get(), reference.x + inside.x, reference.y + inside.y)
                            : SEA;
                const Color got = pixel(screen.get(), x, y);
                wrong += got.r != want.r || got.g != want.g || got.b != want.b ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
