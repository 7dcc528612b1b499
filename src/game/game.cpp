// Game modes, input handling, the pipe stream and everything drawn apart from the fish
// and the pipes.
#include "game/game.h"

#include <array>
#include <string>

#include "game/assets.h"
#include "game/random.h"
#include "platform/audio_out.h"
#include "platform/events.h"
#include "platform/font.h"
#include "platform/music.h"
#include "platform/picture.h"

namespace {

constexpr int FONT_SIZE = 34;

constexpr int MENU_BOX_HALF_WIDTH = 220;
constexpr int MENU_BOX_HALF_HEIGHT = 50;
constexpr int MENU_OUTLINE = 4;
constexpr const char* MENU_PROMPT = "Press Space Key to Play";
constexpr const char* SCORE_LABEL = "Score: ";

constexpr int GROUND_TOP = SCREEN_HEIGHT - 50;
constexpr int GROUND_LINE_WIDTH = 4;
constexpr int SCORE_X = 100;
constexpr int SCORE_Y = 50;

std::deque<Pipe> fresh_stream() {
    std::deque<Pipe> pipes;
    pipes.emplace_back();
    return pipes;
}

// Every character the game draws with its font: the prompt, the score's label and its digits.
std::string shown_text() {
    return std::string{MENU_PROMPT} + SCORE_LABEL + "0123456789";
}

bool is_space_press(const Event& event) {
    return event.kind == EventKind::KeyDown && !event.repeat && event.key == Key::Space;
}

}  // namespace

Game::Game()
    : font(open_font(FONT_FILE, FONT_SIZE, shown_text())),
      music(load_music(MUSIC_FILE)),
      pipes(fresh_stream()),
      pipe_pos(FIRST_PIPE_POS) {}

bool Game::run_frame(const std::function<SDL_Surface*()>& take_screen) {
    const bool quit = process_events();
    run_mode(take_screen());
    return quit;
}

void Game::run_mode(SDL_Surface* screen) {
    if (menu_on) {
        display_menu(screen);
    } else {
        // The crash test sees the positions drawn in the frame before; a frame that finds a
        // crash is still moved and drawn once more, and the menu goes over it from the next.
        run_logic();
        display_frame(screen);
    }
}

bool Game::process_events() {
    // The whole batch is taken first: whatever follows a quit request in it is dropped.
    take_events(event_batch);
    for (const Event& event : event_batch) {
        if (event.kind == EventKind::Quit) {
            return true;
        }
        if (event.kind == EventKind::WindowChanged) {
            // Another window lay over ours, or SDL made the window's surface anew.
            canvas.window_changed();
            continue;
        }
        if (!is_space_press(event)) {
            continue;
        }
        // A round started by the first SPACE of a batch is kicked by the next one.
        if (menu_on) {
            start_round();
        } else {
            fish.swim();
        }
    }
    return false;
}

void Game::start_round() {
    start_music(music);
    score = 0;
    menu_on = false;
    fish.reset();
    pipes = fresh_stream();
}

void Game::end_round() {
    stop_music();
    menu_on = true;
}

void Game::run_logic() {
    // Indexed, because a spawn appends to the list and a removal drops its front while
    // the pass is under way; every column, old or new, is visited exactly once.
    std::size_t index = 0;
    while (index < pipes.size()) {
        const Pipe& pipe = pipes[index];
        if (pipe.spipe_rect.x == pipe_pos) {
            pipes.emplace_back();
            ++score;
        }
        const bool leaving = pipe.out_of_screen();
        // Tested before the removal below, which may destroy this very column.
        if (pipe.check_crash(fish)) {
            end_round();
        }
        if (leaving) {
            pipes.pop_front();
            pipe_pos = random_step(PIPE_POS_FIRST, PIPE_POS_LAST, PIPE_POS_STEP);
            // The column that followed the removed front now sits at this index.
            continue;
        }
        ++index;
    }
}

void Game::display_menu(SDL_Surface* screen) {
    const int center_x = SCREEN_WIDTH / 2;
    const int center_y = SCREEN_HEIGHT / 2;
    const SDL_Rect box{center_x - MENU_BOX_HALF_WIDTH, center_y - MENU_BOX_HALF_HEIGHT,
                       2 * MENU_BOX_HALF_WIDTH, 2 * MENU_BOX_HALF_HEIGHT};
    canvas.begin_overlay(screen);
    canvas.fill(box, GROUND);
    // The outline lies inside the box, along each of its four edges.
    const std::array<SDL_Rect, 4> outline = {
        SDL_Rect{box.x, box.y, box.w, MENU_OUTLINE},
        SDL_Rect{box.x, box.y + box.h - MENU_OUTLINE, box.w, MENU_OUTLINE},
        SDL_Rect{box.x, box.y, MENU_OUTLINE, box.h},
        SDL_Rect{box.x + box.w - MENU_OUTLINE, box.y, MENU_OUTLINE, box.h},
    };
    for (const SDL_Rect& edge : outline) {
        canvas.fill(edge, DARK_GROUND);
    }
    draw_text(canvas, MENU_PROMPT, font, center_x, center_y, DARK_GROUND);
    canvas.paint();
}

void Game::display_frame(SDL_Surface* screen) {
    canvas.begin_frame(screen);
    canvas.fill(SDL_Rect{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT}, SEA);
    canvas.fill(SDL_Rect{0, GROUND_TOP, SCREEN_WIDTH, SCREEN_HEIGHT - GROUND_TOP}, GROUND);
    // A line of even width grows one row above its position and the rest below.
    const int line_top = GROUND_TOP - (GROUND_LINE_WIDTH / 2 - 1);
    canvas.fill(SDL_Rect{0, line_top, SCREEN_WIDTH, GROUND_LINE_WIDTH}, DARK_GROUND);
    fish.update();
    fish.draw(canvas);
    for (Pipe& pipe : pipes) {
        pipe.update();
        pipe.draw(canvas);
    }
    draw_text(canvas, SCORE_LABEL + std::to_string(score), font, SCORE_X, SCORE_Y, WHITE);
    canvas.paint();
}

void Game::draw_text(Canvas& screen, std::string_view text, const Font& font, int x, int y,
                     Color main_color) {
    const Picture& text_obj = render_text(rendered_text, text, font, main_color);
    SDL_Rect text_rect = picture_rect(*text_obj);
    text_rect.x = x - text_rect.w / 2;
    text_rect.y = y - text_rect.h / 2;
    screen.draw(text_obj, text_rect);
}
