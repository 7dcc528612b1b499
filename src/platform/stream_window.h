// A stream that shows a decoder only a stretch of a file: the rest (tags a decoder would
// read, and read wrongly) is not there for it at all.
#pragma once

#include <SDL.h>

#include "platform/sdl_handles.h"

// A stream over bytes [start, end) of file, which it owns and closes. Reading, seeking and
// the size are all of the stretch alone: its first byte is at 0.
RWopsPtr stream_window(RWopsPtr file, Sint64 start, Sint64 end);
