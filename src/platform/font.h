// Opening the game's font.
#pragma once

#include <string>

#include "platform/sdl_handles.h"

// Opens the TrueType asset at relative_path at size points. Throws naming the file when it
// cannot be read.
FontPtr open_font(const std::string& relative_path, int size);
