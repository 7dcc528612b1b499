// Loading the background music.
#pragma once

#include <SDL.h>

#include <optional>
#include <string>

#include "platform/sdl_handles.h"

// The background music, opened for the mixer: what the game holds and plays (audio_out.h).
using Music = MusicPtr;

// Opens the MP3 asset at relative_path for the mixer to play. The decoder is handed only the
// file's sound: the first run of MPEG frames in it, followed frame by frame to its last whole
// one, and none of the tags around it, which the mixers' tag readers read wrongly. Throws
// naming the file when it cannot be read or holds no run of frames.
Music load_music(const std::string& relative_path);

// The stretch of an MPEG file that is its sound, in bytes from the file's start.
struct MusicSound {
    Sint64 start;
    Sint64 end;

    bool operator==(const MusicSound&) const = default;
};

// What load_music hands the decoder of the file open in stream: from the first run of frames
// long enough to be one (four of one stream: one version, layer, sample rate and number of
// channels), to the last whole frame of that run that does not end like a tag; none when no
// run is.
std::optional<MusicSound> music_sound(SDL_RWops* stream);
