// Playing the game's sound and music through the mixer.
#include "platform/audio_out.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// The music plays exactly while a round runs: the page (packaging/web/index.html.in) keeps
// its controls off the canvas then.
EM_JS(void, tell_page_round_runs, (bool runs),
      { window.dispatchEvent(new CustomEvent("bubbletide-round", {detail : Boolean(runs)})); });
#endif

namespace {

#ifndef __EMSCRIPTEN__
void tell_page_round_runs(bool /*runs*/) {}
#endif

constexpr int ANY_FREE_CHANNEL = -1;
constexpr int LOOP_FOREVER = -1;

}  // namespace

void play_sound(const Sound& sound) {
    Mix_PlayChannel(ANY_FREE_CHANNEL, sound.get(), 0);
}

void start_music(const Music& music) {
    Mix_PlayMusic(music.get(), LOOP_FOREVER);
    tell_page_round_runs(true);
}

void stop_music() {
    Mix_HaltMusic();
    tell_page_round_runs(false);
}
