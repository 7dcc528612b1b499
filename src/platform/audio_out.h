// Audio output: the format the mixer is opened in, and the calls the game makes to be heard,
// a sound effect and the background music.
#pragma once

#include <SDL_mixer.h>

#include "platform/music.h"
#include "platform/sound.h"

// Opened by Media; the shipped sounds are made at this rate, so the mixer never resamples them.
inline constexpr int AUDIO_RATE = 44100;
inline constexpr Uint16 AUDIO_FORMAT = MIX_DEFAULT_FORMAT;
inline constexpr int AUDIO_CHANNELS = 2;
// About 23 ms of sound per buffer: short enough that a kick is heard at once.
inline constexpr int AUDIO_CHUNK_SIZE = 1024;

// Starts one playback of sound on a free mixing channel, beside those still running. With every
// channel busy it is simply not heard; that is not an error.
void play_sound(const Sound& sound);

// Plays music from its beginning, looping until stop_music(). Starting or stopping the music
// may fail without harming play, so neither reports anything.
void start_music(const Music& music);
void stop_music();
