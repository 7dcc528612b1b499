// The state of play: menu or play mode, the score, the fish, the stream of pipe columns,
// the font and the music. Game turns quit requests and SPACE presses into mode changes
// and kicks, runs the pipe stream's rules, and draws everything on screen.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "game/canvas.h"
#include "game/constants.h"
#include "game/fish.h"
#include "game/pipe.h"
#include "game/rendered_text.h"
#include "platform/events.h"
#include "platform/font.h"
#include "platform/music.h"

class Game {
  public:
    // Opens the font, loads the music (silent until a round starts), creates the fish
    // and the first column, and enters menu mode.
    Game();

    // One frame's work in the loop's order: the events, then the menu, or the stream's step and
    // the play frame, drawn on the surface take_screen gives once the events are handled (they
    // may renew the window's surface: SDL makes it anew when the window changed size). True
    // when a quit request was among the events; the frame is still completed. Presenting what
    // canvas.to_show() names and pacing are left to the caller.
    bool run_frame(const std::function<SDL_Surface*()>& take_screen);
    // Handles every pending event; true when a quit request was among them.
    bool process_events();
    // One step of the pipe stream: spawning, removal and the crash test.
    void run_logic();
    // The menu box and its prompt, drawn over whatever the screen last showed.
    void display_menu(SDL_Surface* screen);
    // Moves the fish and the columns and draws one whole play frame. Only what differs from
    // the frame the screen shows is written (Canvas).
    void display_frame(SDL_Surface* screen);
    // Draws text centred on (x, y), rendering it only when it differs from the line drawn last.
    void draw_text(Canvas& screen, std::string_view text, const Font& font, int x, int y,
                   Color main_color);

    Font font;
    Music music;
    Fish fish;
    // Live columns, oldest first.
    std::deque<Pipe> pipes;
    // When a column reaches this x, the next one enters. Kept across rounds.
    int pipe_pos;
    std::uint32_t score = 0;
    bool menu_on = true;
    // What the frames drew where, so that each writes only what changed. Here, beside the
    // drawing, because the window's events that make it forget (Canvas::window_changed) come to
    // process_events; the caller presents what it names.
    Canvas canvas;

  private:
    // The frame's work after its events.
    void run_mode(SDL_Surface* screen);
    void start_round();
    void end_round();

    // Reused by every call so that draining the queue does not allocate each frame.
    std::vector<Event> event_batch;
    // The line draw_text drew last, kept so that a frame showing the same score or prompt as
    // the one before does not render it again.
    RenderedText rendered_text;
};
