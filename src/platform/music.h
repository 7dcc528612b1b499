// Loading the background music.
#pragma once

#include <string>

#include "platform/sdl_handles.h"

// Opens the MP3 asset at relative_path for the mixer to play. The decoder is handed only the
// file's sound: its tags, which the mixer's tag readers have read past their buffers, are cut
// off here by their declared sizes. Throws naming the file when it cannot be read, when a tag
// is damaged, or when no MPEG audio begins after the tags.
MusicPtr load_music(const std::string& relative_path);
