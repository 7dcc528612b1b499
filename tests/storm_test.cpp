// Input storms: ten thousand events of every kind arriving within one frame are all taken in
// that frame's one process_events call, and a quit request after them still ends the game.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "game/game.h"
#include "headless.h"

namespace {

constexpr int STORM_SIZE = 10'000;

SDL_Event mouse_event(Uint32 type) {
    SDL_Event event{};
    event.type = type;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.x = 450;
    event.button.y = 350;
    return event;
}

SDL_Event window_event(SDL_WindowEventID what) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = what;
    return event;
}

// SPACE presses and releases among auto-repeats, other keys, mouse and window traffic.
std::vector<SDL_Event> storm() {
    const std::array<SDL_Event, 12> kinds = {
        space_down(),
        key_event(SDL_KEYUP, SDLK_SPACE),
        key_event(SDL_KEYDOWN, SDLK_SPACE, 1),
        key_event(SDL_KEYDOWN, SDLK_a),
        key_event(SDL_KEYUP, SDLK_a),
        key_event(SDL_KEYDOWN, SDLK_ESCAPE),
        mouse_event(SDL_MOUSEMOTION),
        mouse_event(SDL_MOUSEBUTTONDOWN),
        mouse_event(SDL_MOUSEBUTTONUP),
        mouse_event(SDL_MOUSEWHEEL),
        window_event(SDL_WINDOWEVENT_EXPOSED),
        window_event(SDL_WINDOWEVENT_FOCUS_LOST),
    };
    std::vector<SDL_Event> events;
    events.reserve(STORM_SIZE);
    for (int i = 0; i < STORM_SIZE; ++i) {
        events.push_back(kinds[i % kinds.size()]);
    }
    return events;
}

int queued_events() {
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
}

struct Storm {
    const char* name;
    bool in_play;
    bool quit_in_same_batch;
};

void PrintTo(const Storm& storm, std::ostream* out) {
    *out << storm.name;
}

class InputStorm : public Headless, public ::testing::WithParamInterface<Storm> {
  protected:
    Game game;
};

TEST_P(InputStorm, IsTakenInOneCallAndTheQuitBehindItIsKept) {
    const Storm& param = GetParam();
    // Whatever SDL queued while starting up (audio devices appearing) goes first.
    ASSERT_FALSE(game.process_events());
    if (param.in_play) {
        push(space_down());
        ASSERT_FALSE(game.process_events());
        ASSERT_FALSE(game.menu_on);
    }
    for (const SDL_Event& event : storm()) {
        push(event);
    }
    if (param.quit_in_same_batch) {
        push(quit_request());
    }
    // SDL neither dropped nor merged any of them on the way in.
    ASSERT_EQ(queued_events(), STORM_SIZE + (param.quit_in_same_batch ? 1 : 0));

    if (param.quit_in_same_batch) {
        EXPECT_TRUE(game.process_events());
        EXPECT_EQ(queued_events(), 0);
        return;
    }
    EXPECT_FALSE(game.process_events());
    EXPECT_EQ(queued_events(), 0) << "part of the storm was left for later frames";
    // The storm's SPACE presses started a round (from the menu) and kicked; nothing else
    // in it changed the game.
    EXPECT_FALSE(game.menu_on);
    EXPECT_EQ(game.fish.dy, KICK_SPEED);
    EXPECT_EQ(game.score, 0u);
    EXPECT_EQ(game.pipes.size(), 1u);
    // An empty queue returns at once instead of waiting for input.
    EXPECT_FALSE(game.process_events());
    push(quit_request());
    EXPECT_TRUE(game.process_events());
}

INSTANTIATE_TEST_SUITE_P(Storms, InputStorm,
                         ::testing::Values(Storm{"InTheMenu", false, false},
                                           Storm{"DuringPlay", true, false},
                                           Storm{"WithTheQuitAtItsEnd", true, true}),
                         [](const auto& info) { return std::string{info.param.name}; });

}  // namespace
