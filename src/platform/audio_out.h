// Audio output: the calls the game makes to be heard, a sound effect and the background music,
// in the mixer opened in the format of audio_format.h.
#pragma once

#include "platform/audio_format.h"
#include "platform/music.h"
#include "platform/sound.h"

// Starts one playback of sound on a free mixing channel, beside those still running. With every
// channel busy it is simply not heard; that is not an error.
void play_sound(const Sound& sound);

// Plays music from its beginning, looping until stop_music(). Starting or stopping the music
// may fail without harming play, so neither reports anything.
void start_music(const Music& music);
void stop_music();
