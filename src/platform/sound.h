// Loading a sound effect for the mixer.
#pragma once

#include <string>

#include "platform/sdl_handles.h"

// A sound effect, loaded for the mixer: what the game holds and plays (audio_out.h).
using Sound = ChunkPtr;

// Loads the WAV asset at relative_path, converted to the mixer's output format, the same to
// the sample on every processor. The mixer must be open. Only a RIFF WAVE file is handed to the
// mixer, and no length it declares is believed beyond what the file holds. Throws naming the
// file when it cannot be read or is no WAV sound.
Sound load_sound(const std::string& relative_path);
