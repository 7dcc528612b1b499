// The format the mixer is opened in: the game's (Media opens it), and the asset checks' in
// tools/, which hear the sounds as the game plays them.
#pragma once

#include <SDL_mixer.h>

// The shipped sounds are made at this rate, so the mixer never resamples them.
inline constexpr int AUDIO_RATE = 44100;
inline constexpr Uint16 AUDIO_FORMAT = MIX_DEFAULT_FORMAT;
inline constexpr int AUDIO_CHANNELS = 2;
// About 23 ms of sound per buffer: short enough that a kick is heard at once.
inline constexpr int AUDIO_CHUNK_SIZE = 1024;
