// Opening the game's asset files for the media libraries to decode.
#pragma once

#include <string>

#include "platform/sdl_handles.h"

// An asset file open for reading: its full path, for messages, and the stream a media library
// decodes (and closes: each takes it over with its freesrc flag set).
struct AssetFile {
    std::string path;
    RWopsPtr stream;
};

// Opens the asset at relative_path ("assets/..."), found through resource_path. When it cannot
// be opened, throws one message that names the file once with the system's reason and, where
// the game was started from a place without its assets, says where to start it instead.
AssetFile open_asset(const std::string& relative_path);
