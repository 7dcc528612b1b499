// The game's fast drawing (pictures converted and run-length encoded at load, the direct
// fill, the text cache) against the same frames drawn the plain way: SDL's own fill,
// pictures straight from IMG_Load, text rendered afresh; and the frames of long sessions,
// which write only what changed (Canvas), against the same frames drawn whole. No speed-up
// may change the picture.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "autopilot.h"
#include "game/assets.h"
#include "game/game.h"
#include "game/random.h"
#include "headless.h"
#include "platform/picture.h"
#include "platform/resource_path.h"
#include "session.h"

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

// Draws picture whole with its top-left corner at (at.x, at.y), the way the canvas draws.
void draw_picture(SDL_Surface* screen, SDL_Surface* picture, const SDL_Rect& at) {
    draw_picture_within(screen, picture, at, screen->clip_rect);
}

// Draws what the game's frames should show, from the game's state, the plain way.
class PlainPainter {
  public:
    PlainPainter() : fish(plain_load(FISH_PICTURE)), long_pipe(plain_load(LONG_PIPE)) {
        for (const char* name : ALTERNATE_PIPES) {
            SurfacePtr picture = plain_load(name);
            const int height = picture->h;
            alternates[height] = std::move(picture);
        }
    }

    // A column does not say which alternate it drew, but their heights all differ.
    bool tells_alternates_apart() const { return alternates.size() == ALTERNATE_PIPES.size(); }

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

// Today's play frame drawn whole from the game's state, with the game's own pictures, fill and
// text: what a play frame must equal exactly, however little of it the game wrote.
class WholeFramePainter {
  public:
    void play_frame(SDL_Surface* screen, const Game& game) {
        fill_rect(screen, SDL_Rect{0, 0, 900, 700}, SEA);
        fill_rect(screen, SDL_Rect{0, 650, 900, 50}, GROUND);
        fill_rect(screen, SDL_Rect{0, 649, 900, 4}, DARK_GROUND);
        draw_picture(screen, game.fish.image.get(), game.fish.rect);
        for (const Pipe& pipe : game.pipes) {
            draw_picture(screen, pipe.lpipe.get(), pipe.lpipe_rect);
            draw_picture(screen, pipe.spipe.get(), pipe.spipe_rect);
        }
        const Picture& score =
            render_text(text, "Score: " + std::to_string(game.score), game.font, WHITE);
        draw_picture(screen, score.get(), SDL_Rect{100 - score->w / 2, 50 - score->h / 2, 0, 0});
    }

  private:
    RenderedText text;
};

// The pixels of two screens whose colours differ at all, and the box around them.
struct Mismatch {
    int pixels = 0;
    SDL_Rect box{};
};

std::ostream& operator<<(std::ostream& out, const Mismatch& m) {
    return out << m.pixels << " pixels differ, within x " << m.box.x << " to "
               << m.box.x + m.box.w - 1 << ", y " << m.box.y << " to " << m.box.y + m.box.h - 1;
}

// Compared word by word, for a long session's every frame; only the colour channels count.
Mismatch exact_difference(SDL_Surface* actual, SDL_Surface* expected) {
    const Uint32 colour =
        expected->format->Rmask | expected->format->Gmask | expected->format->Bmask;
    int left = INT_MAX;
    int top = INT_MAX;
    int right = -1;
    int bottom = -1;
    Mismatch mismatch;
    for (int y = 0; y < expected->h; ++y) {
        const auto* a = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(actual->pixels) +
                                                        y * actual->pitch);
        const auto* e = reinterpret_cast<const Uint32*>(
            static_cast<const Uint8*>(expected->pixels) + y * expected->pitch);
        for (int x = 0; x < expected->w; ++x) {
            if (((a[x] ^ e[x]) & colour) == 0) {
                continue;
            }
            ++mismatch.pixels;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (mismatch.pixels > 0) {
        mismatch.box = SDL_Rect{left, top, right - left + 1, bottom - top + 1};
    }
    return mismatch;
}

constexpr std::uint32_t SESSION_SEED = 9;

// What a checked session went through: the first frame that was not as drawn whole, or the
// first present after which the window did not show the screen.
struct CheckedSession {
    long frames = 0;
    long menu_frames = 0;
    // Menu frames after a menu frame that still gave a present something to show.
    long menu_frames_shown_again = 0;
    long rounds = 0;
    long crashes = 0;
    long spawns = 0;
    long removals = 0;
    // Every column seen, as the height of its alternate picture and whether the long pipe hung
    // from the top.
    std::set<std::pair<int, bool>> columns;
    std::optional<long> wrong_frame;
    Mismatch mismatch;
    long pixels_shown = 0;
    std::optional<long> wrong_present;
    Mismatch present_mismatch;
};

// What the session has not yet drawn enough of, empty once it has drawn every case the canvas
// meets: rounds started and ended, menus over play frames, columns entering and leaving, and
// every column there is (each alternate, either way up).
std::string still_to_draw(const CheckedSession& checked) {
    std::string missing;
    const auto want = [&](const char* what, long seen, long wanted) {
        if (seen < wanted) {
            missing += std::string(missing.empty() ? "" : ", ") + what + " " +
                       std::to_string(seen) + " of " + std::to_string(wanted);
        }
    };
    want("rounds", checked.rounds, 5);
    want("crashes", checked.crashes, 5);
    want("menu frames", checked.menu_frames, 20);
    want("spawns", checked.spawns, 10);
    want("removals", checked.removals, 5);
    want("kinds of column", static_cast<long>(checked.columns.size()),
         static_cast<long>(2 * ALTERNATE_PIPES.size()));
    return missing;
}

// A session runs until it has drawn everything above. With today's tuning that takes about
// 3,700 frames; the bound leaves room for a slower stream or longer rounds.
constexpr long MAX_SESSION_FRAMES = 20'000;

// Faults a test plants in a checked session: spoil(game, screen, frame) runs once each frame is
// drawn, before it is checked; leave_out(areas, game, frame) may take areas from its present.
struct Plants {
    std::function<void(const Game&, SDL_Surface*, long)> spoil = [](const Game&, SDL_Surface*,
                                                                    long) {};
    std::function<void(std::vector<SDL_Rect>&, const Game&, long)> leave_out =
        [](std::vector<SDL_Rect>&, const Game&, long) {};
};

// A seeded session of the game's own frames (a few menu frames over the black screen first,
// then rounds, crashes and restarts; tests/session.h), until it has drawn every case
// still_to_draw names, each held against the same frame drawn whole: a play frame against
// WholeFramePainter, a menu frame against the menu drawn over the frame before. Each is then
// presented to a window that starts out showing none of it, copying from the screen only the
// areas the canvas names, as SDL's window surface does (onto the X server, the canvas of a
// page); the window must then show exactly the screen. Stops at the first frame or present
// that is wrong.
CheckedSession check_session(SDL_Surface* screen, SDL_Surface* expected,
                             const Plants& plants = {}) {
    constexpr long MENU_FRAMES_AT_START = 3;
    // The autopilot, which tries its kicks on the game's own motion, keeps the fish alive
    // whatever the game's tuning, so that the rounds are long. Now and then the player keeps
    // pressing SPACE, which pins the fish to the top until the next column hits it, so that
    // rounds end often too.
    constexpr long CARELESS_EVERY = 450;
    bool careless = false;
    seed_random(SESSION_SEED);
    Game game;
    Autopilot autopilot(game);
    Session session(game, screen, SESSION_SEED, [&] { return careless || autopilot.wants_kick(); });
    WholeFramePainter whole;
    const SurfacePtr window = blank_screen();
    SDL_FillRect(window.get(), nullptr, SDL_MapRGB(window->format, 200, 0, 100));
    CheckedSession checked;
    bool menu_before = false;
    for (long frame = 0; frame < MAX_SESSION_FRAMES; ++frame) {
        const bool was_menu = game.menu_on;
        const std::size_t columns_before = game.pipes.size();
        const long spawned_before = session.spawned;
        if (frame < MENU_FRAMES_AT_START) {
            EXPECT_FALSE(run_frame(game, screen));
        } else {
            careless = !game.menu_on && (careless || frame % CARELESS_EVERY == 0);
            EXPECT_TRUE(session.frame()) << "quit without a quit request";
        }
        plants.spoil(game, screen, frame);
        const bool menu_frame = was_menu && game.menu_on;
        if (menu_frame) {
            ++checked.menu_frames;
            PlainPainter::menu(expected, game);
        } else {
            whole.play_frame(expected, game);
            // A round's first frame replaces the stream; any other loses what it removed.
            if (!was_menu) {
                const long entered = session.spawned - spawned_before;
                checked.removals += static_cast<long>(columns_before) + entered -
                                    static_cast<long>(game.pipes.size());
            }
            for (const Pipe& pipe : game.pipes) {
                checked.columns.emplace(pipe.spipe_height, pipe.lpipe_rect.y < 0);
            }
        }
        checked.frames = frame + 1;
        checked.mismatch = exact_difference(screen, expected);
        if (checked.mismatch.pixels > 0) {
            checked.wrong_frame = frame;
            break;
        }

        std::vector<SDL_Rect> areas = game.canvas.to_show();
        if (menu_frame && menu_before && !areas.empty()) {
            ++checked.menu_frames_shown_again;
        }
        menu_before = menu_frame;
        plants.leave_out(areas, game, frame);
        for (SDL_Rect area : areas) {
            SDL_Rect to = area;
            SDL_BlitSurface(screen, &area, window.get(), &to);
            checked.pixels_shown += static_cast<long>(area.w) * area.h;
        }
        game.canvas.shown();
        checked.present_mismatch = exact_difference(window.get(), screen);
        if (checked.present_mismatch.pixels > 0) {
            checked.wrong_present = frame;
            break;
        }
        checked.rounds = session.rounds;
        checked.crashes = session.crashes;
        checked.spawns = session.spawned;
        if (still_to_draw(checked).empty()) {
            break;
        }
    }
    return checked;
}

class RenderEquivalence : public Headless {
  protected:
    void SetUp() override { ASSERT_TRUE(plain.tells_alternates_apart()); }

    void expect_same(const char* what) {
        const Difference difference = compare(screen.get(), expected.get());
        EXPECT_LE(difference.largest, BLEND_TOLERANCE) << what << ": " << difference;
    }

    // The text the text tests draw, and where: "Score: 88" in ink drawn at (300, 300) on the
    // expected screen filled with paper, the reference the game's other drawings of it are
    // held to.
    struct ReferenceText {
        SDL_Surface* picture;
        SDL_Rect at;
    };
    ReferenceText draw_reference_text(Color ink, Color paper) {
        SDL_Surface* picture = render_text(reference_text, "Score: 88", game->font, ink).get();
        const SDL_Rect at{300, 300, picture->w, picture->h};
        fill_rect(expected.get(), SDL_Rect{0, 0, 900, 700}, paper);
        draw_picture(expected.get(), picture, at);
        return ReferenceText{picture, at};
    }

    std::unique_ptr<Game> game = std::make_unique<Game>();
    PlainPainter plain;
    SurfacePtr expected = blank_screen();
    RenderedText reference_text;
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

// Frame after frame the canvas writes only where the picture changed, and a present shows only
// what it wrote; across round starts, spawns, removals, crashes and menus, with columns of
// every picture, either way up, no frame may differ from the same frame drawn whole by a
// single pixel, nor the window from the screen. The menu, which does not change, is written
// and shown only once each time it comes up, and the window is shown far less than all of
// every frame.
TEST_F(RenderEquivalence, EveryFrameOfASessionIsTheFrameDrawnWholeAndShown) {
    const CheckedSession checked = check_session(screen.get(), expected.get());
    ASSERT_FALSE(checked.wrong_frame)
        << "frame " << *checked.wrong_frame << ": " << checked.mismatch;
    ASSERT_FALSE(checked.wrong_present)
        << "present " << *checked.wrong_present << ": " << checked.present_mismatch;
    EXPECT_EQ(still_to_draw(checked), "")
        << "after " << checked.frames << " frames, too little drawn to say much";
    EXPECT_EQ(checked.menu_frames_shown_again, 0);
    EXPECT_LT(checked.pixels_shown, checked.frames * SCREEN_WIDTH * SCREEN_HEIGHT / 10);
    std::printf("%ld frames drawn and shown alike\n", checked.frames);
}

// Wherever the screen may hold anything but the frame painted last, the next play frame is
// written whole: on another surface, back on one painted before, and on the window's surface
// once SDL made it anew, perhaps at the old one's address, for a change of the window's width,
// of its height or of both, of which the game hears among its events.
TEST_F(RenderEquivalence, PlayFrameOnASurfaceItDidNotJustPaintIsWrittenWhole) {
    const WindowPtr window{SDL_CreateWindow("Bubbletide", 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, 0)};
    ASSERT_TRUE(window) << SDL_GetError();
    SDL_Surface* window_surface = SDL_GetWindowSurface(window.get());
    ASSERT_NE(window_surface, nullptr) << SDL_GetError();
    SDL_FillRect(screen.get(), nullptr, SDL_MapRGB(screen->format, 200, 0, 100));
    game->menu_on = false;
    WholeFramePainter whole;
    const auto play_frame_on = [&](SDL_Surface* surface, const std::string& what) {
        game->display_frame(surface);
        whole.play_frame(expected.get(), *game);
        const Mismatch mismatch = exact_difference(surface, expected.get());
        EXPECT_EQ(mismatch.pixels, 0) << what << ": " << mismatch;
    };
    play_frame_on(window_surface, "the window's first frame");
    play_frame_on(window_surface, "the window's next frame");
    // Long enough for the fish and the column to have left the places the window shows.
    for (int frame = 0; frame < 10; ++frame) {
        play_frame_on(screen.get(), "another surface");
    }
    play_frame_on(window_surface, "back on the window, which shows an older frame");
    struct Size {
        const char* change;
        int width;
        int height;
    };
    for (const Size size : {Size{"the width", SCREEN_WIDTH + 1, SCREEN_HEIGHT},
                            Size{"the height", SCREEN_WIDTH + 1, SCREEN_HEIGHT + 1},
                            Size{"both", SCREEN_WIDTH, SCREEN_HEIGHT}}) {
        SDL_SetWindowSize(window.get(), size.width, size.height);
        EXPECT_FALSE(game->process_events());
        SDL_Surface* renewed = SDL_GetWindowSurface(window.get());
        ASSERT_NE(renewed, nullptr) << SDL_GetError();
        ASSERT_EQ(renewed->h, size.height);
        play_frame_on(renewed, std::string{"the window's surface made anew for "} + size.change);
    }
}

// A picture drawn at the same place as in the frame before is written again only when it is
// another picture, even one made at the address of one freed. Where malloc puts a new picture
// cannot be arranged, so the same surface, given new pixels, stands in for one made there.
TEST_F(RenderEquivalence, PictureMadeWhereAnotherWasFreedIsDrawnAnew) {
    const SDL_Rect place{300, 200, 40, 30};
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, place.w, place.h, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    // Each picture frees the surface as it goes; the test's own reference keeps it for the next.
    const auto picture_in = [&](Color color) {
        SDL_FillRect(surface, nullptr,
                     SDL_MapRGBA(surface->format, color.r, color.g, color.b, 255));
        ++surface->refcount;
        return Picture{SurfacePtr{surface}};
    };
    Canvas canvas;
    const auto paint_frame = [&](const Picture& picture) {
        canvas.begin_frame(screen.get());
        canvas.fill(SDL_Rect{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT}, SEA);
        canvas.draw(picture, place);
        canvas.paint();
    };
    {
        const Picture white = picture_in(WHITE);
        paint_frame(white);
        paint_frame(white);
    }
    const Picture dark = picture_in(DARK_GROUND);
    paint_frame(dark);
    SDL_FreeSurface(surface);
    plain_fill(expected.get(), SDL_Rect{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT}, SEA);
    plain_fill(expected.get(), place, DARK_GROUND);
    EXPECT_EQ(exact_difference(screen.get(), expected.get()).pixels, 0);
}

// The fault this way of drawing invites: one strip left unwritten. Here the right edge of a
// column, four pixels wide, is put back on the screen as the frame before left it, as though
// the canvas had not written it when the column moved on; the session check must see it there,
// in that very frame.
TEST_F(RenderEquivalence, SessionCheckFindsAStripLeftUnwritten) {
    constexpr long PLANT_AFTER = 400;
    constexpr int STRIP = 4;
    long planted_after = -1;
    SDL_Rect strip{};
    const SurfacePtr frame_before = blank_screen();
    Plants plants;
    plants.spoil = [&](const Game& game, SDL_Surface* screen, long frame) {
        if (planted_after >= 0) {
            SDL_Rect to = strip;
            SDL_BlitSurface(frame_before.get(), &strip, screen, &to);
            return;
        }
        if (frame < PLANT_AFTER || game.menu_on) {
            return;
        }
        const Pipe& column = game.pipes.front();
        if (column.lpipe_rect.x < 100 || column.lpipe_rect.x > 700) {
            return;
        }
        const SDL_Rect& pipe = column.lpipe_rect;
        strip = SDL_Rect{pipe.x + pipe.w - STRIP, pipe.y, STRIP, pipe.h};
        SDL_BlitSurface(screen, nullptr, frame_before.get(), nullptr);
        planted_after = frame;
    };
    const CheckedSession checked = check_session(screen.get(), expected.get(), plants);
    ASSERT_GE(planted_after, 0) << "no column to plant the fault on";
    ASSERT_TRUE(checked.wrong_frame) << "the unwritten strip went unnoticed";
    EXPECT_EQ(*checked.wrong_frame, planted_after + 1);
    SDL_Rect within{};
    SDL_IntersectRect(&checked.mismatch.box, &strip, &within);
    EXPECT_TRUE(SDL_RectEquals(&within, &checked.mismatch.box))
        << checked.mismatch << ", not all within the strip at x " << strip.x;
}

// The fault a present invites: an area written but not presented. Here the area over the fish
// is left out of one present in play; the window must be seen to show the old picture there,
// and only there, at that very present.
TEST_F(RenderEquivalence, PresentCheckFindsAnAreaLeftOut) {
    constexpr long PLANT_AFTER = 400;
    long planted_at = -1;
    SDL_Rect left_out{};
    Plants plants;
    plants.leave_out = [&](std::vector<SDL_Rect>& areas, const Game& game, long frame) {
        if (planted_at >= 0 || frame < PLANT_AFTER || game.menu_on) {
            return;
        }
        const auto fish = std::find_if(areas.begin(), areas.end(), [&](const SDL_Rect& area) {
            return SDL_HasIntersection(&area, &game.fish.rect) == SDL_TRUE;
        });
        if (fish == areas.end() || fish->w >= SCREEN_WIDTH) {
            return;
        }
        left_out = *fish;
        areas.erase(fish);
        planted_at = frame;
    };
    const CheckedSession checked = check_session(screen.get(), expected.get(), plants);
    ASSERT_FALSE(checked.wrong_frame)
        << "frame " << *checked.wrong_frame << ": " << checked.mismatch;
    ASSERT_GE(planted_at, 0) << "no present to leave the fish out of";
    ASSERT_TRUE(checked.wrong_present) << "the area left out went unnoticed";
    EXPECT_EQ(*checked.wrong_present, planted_at);
    SDL_Rect within{};
    SDL_IntersectRect(&checked.present_mismatch.box, &left_out, &within);
    EXPECT_TRUE(SDL_RectEquals(&within, &checked.present_mismatch.box))
        << checked.present_mismatch << ", not all within the area left out";
}

// Where the window may show anything but the screen at the last present, the next present
// shows the whole screen: after another window lay over it, after it changed size, and for a
// surface never shown. The menu frame over the same menu shows nothing at all.
TEST_F(RenderEquivalence, PresentShowsTheWholeScreenWhereTheWindowMayShowAnythingElse) {
    const SDL_Rect whole{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
    const auto shown_after = [&](SDL_Surface* surface) {
        run_frame(*game, surface);
        const std::vector<SDL_Rect> areas = game->canvas.to_show();
        game->canvas.shown();
        return areas;
    };
    const auto shows_whole = [&](SDL_Surface* surface) {
        const std::vector<SDL_Rect> areas = shown_after(surface);
        return areas.size() == 1 && SDL_RectEquals(areas.data(), &whole);
    };
    const auto window_event = [](SDL_WindowEventID id) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = id;
        push(event);
    };
    EXPECT_TRUE(shows_whole(screen.get())) << "the first menu frame";
    EXPECT_TRUE(shown_after(screen.get()).empty()) << "a menu frame over the one before";
    window_event(SDL_WINDOWEVENT_EXPOSED);
    EXPECT_TRUE(shows_whole(screen.get())) << "after another window lay over it";
    window_event(SDL_WINDOWEVENT_SIZE_CHANGED);
    EXPECT_TRUE(shows_whole(screen.get())) << "after the window changed size";
    const SurfacePtr other = blank_screen();
    EXPECT_TRUE(shows_whole(other.get())) << "a menu frame on a surface never shown";
    game->menu_on = false;
    EXPECT_TRUE(shows_whole(other.get())) << "a play frame after the menu, written whole";
    EXPECT_FALSE(shows_whole(other.get())) << "the next play frame";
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
    const Font small_font{TTF_OpenFont(resource_path(FONT_FILE).c_str(), 20)};
    ASSERT_TRUE(small_font) << TTF_GetError();
    struct Request {
        const char* text;
        Color color;
        const Font* font;
    };
    const std::vector<Request> requests{
        {"Score: 7", WHITE, &game->font},       {"Score: 7", WHITE, &game->font},
        {"Score: 8", WHITE, &game->font},       {"Score: 8", DARK_GROUND, &game->font},
        {"Score: 8", DARK_GROUND, &small_font}, {"Score: 7", WHITE, &game->font},
    };
    RenderedText cache;
    for (const Request& request : requests) {
        SCOPED_TRACE(std::string(request.text) + (request.font == &small_font ? " small" : ""));
        for (SDL_Surface* surface : {screen.get(), expected.get()}) {
            SDL_FillRect(surface, nullptr, 0);
        }
        SDL_Surface* picture = render_text(cache, request.text, *request.font, request.color).get();
        draw_picture(screen.get(), picture, SDL_Rect{300, 300, 0, 0});
        plain_text(expected.get(), request.font->get(), request.text, request.color,
                   300 + picture->w / 2, 300 + picture->h / 2);
        expect_same("text");
    }
}

// A line that cannot be rendered (the font library refuses an empty one) leaves nothing behind:
// the cache keeps no picture of the line before it, and hands none back for it when it is asked
// for again.
TEST_F(RenderEquivalence, TextCacheKeepsNothingOfALineThatFailedToRender) {
    RenderedText cache;
    const std::uint64_t before = render_text(cache, "Score: 7", game->font, WHITE).serial();
    EXPECT_THROW(render_text(cache, "", game->font, WHITE), std::runtime_error);
    EXPECT_FALSE(cache.picture) << "the picture of the line before is kept";
    EXPECT_THROW(render_text(cache, "", game->font, WHITE), std::runtime_error)
        << "the line that failed is taken for rendered";
    EXPECT_GT(render_text(cache, "Score: 7", game->font, WHITE).serial(), before)
        << "the line before came back from the cache";
}

// Text drawn partly or wholly off the screen shows exactly the part of it that lies on the
// screen, and touches nothing else.
TEST_F(RenderEquivalence, TextClipsAtTheScreensEdges) {
    const auto [picture, reference] = draw_reference_text(WHITE, SEA);
    const SDL_Rect whole{0, 0, 900, 700};
    const std::vector<SDL_Point> corners{
        {-10, -7}, {900 - picture->w / 2, 700 - picture->h / 2}, {-picture->w, 0}, {905, 10}};
    for (const SDL_Point corner : corners) {
        SCOPED_TRACE(std::to_string(corner.x) + ", " + std::to_string(corner.y));
        fill_rect(screen.get(), whole, SEA);
        draw_picture(screen.get(), picture, SDL_Rect{corner.x, corner.y, 0, 0});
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

// The browser's canvas holds its channels in another order than an X11 or Windows window.
// Text, blended by the game itself, must come out in the very same colours on each, not
// within the one or two levels SDL's converting blitters would give. The prompt's ink on the
// menu box, whose channels all differ, shows any channel taken for another (white would not).
TEST_F(RenderEquivalence, TextBlendsAlikeInEveryChannelOrder) {
    const auto [picture, at] = draw_reference_text(DARK_GROUND, GROUND);
    const SDL_Rect whole{0, 0, 900, 700};
    for (const Uint32 format : {SDL_PIXELFORMAT_BGR888, SDL_PIXELFORMAT_ARGB8888,
                                SDL_PIXELFORMAT_RGBX8888, SDL_PIXELFORMAT_BGRA8888}) {
        SCOPED_TRACE(SDL_GetPixelFormatName(format));
        const SurfacePtr other{SDL_CreateRGBSurfaceWithFormat(0, 900, 700, 32, format)};
        ASSERT_TRUE(other) << SDL_GetError();
        fill_rect(other.get(), whole, GROUND);
        draw_picture(other.get(), picture, at);
        const Difference difference = compare(other.get(), expected.get());
        EXPECT_EQ(difference.pixels, 0) << difference;
    }
}

}  // namespace
