// Playing the game's sound and music through the mixer.
#include "platform/audio_out.h"

namespace {

constexpr int ANY_FREE_CHANNEL = -1;
constexpr int LOOP_FOREVER = -1;

}  // namespace

void play_sound(const Sound& sound) {
    Mix_PlayChannel(ANY_FREE_CHANNEL, sound.get(), 0);
}

void start_music(const Music& music) {
    Mix_PlayMusic(music.get(), LOOP_FOREVER);
}

void stop_music() {
    Mix_HaltMusic();
}
