// Loading the background music.
#pragma once

#include <string>

#include "platform/sdl_handles.h"

// The background music, opened for the mixer: what the game holds and plays (audio_out.h).
using Music = MusicPtr;

// Opens the MP3 asset at relative_path for the mixer to play. The decoder is handed only the
// file's sound: the first run of MPEG frames in it, followed frame by frame to its last whole
// one, and none of the tags around it, which the mixers' tag readers read wrongly. Throws
// naming the file when it cannot be read or holds no run of frames.
Music load_music(const std::string& relative_path);
