// Opening the game's asset files for the media libraries to decode, and reporting every way a
// load can fail the same way: the file's full path, then a reason.
#pragma once

#include <new>
#include <stdexcept>
#include <string>

#include "platform/sdl_handles.h"

// An asset file open for reading: its full path, for messages, and the stream a media library
// decodes (and closes: each takes it over with its freesrc flag set).
struct AssetFile {
    std::string path;
    RWopsPtr stream;
};

// A load refused: "cannot open <path>: <reason>".
struct AssetError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The refusal of the file at path for reason. Some libraries fail without saying why, an empty
// reason: it becomes one that still tells the player what is wrong.
AssetError asset_error(const std::string& path, const char* reason);

// Opens the asset at relative_path ("assets/..."), found through resource_path. Only a regular
// file is opened: a device or a pipe in an asset's place would be read without end, or block
// the game at its opening. When it cannot be opened, throws one message that names the file
// once with the system's reason and, where the game was started from a place without its
// assets, says where to start it instead.
AssetFile open_asset(const std::string& relative_path);

// Opens the asset at relative_path and returns load(file). Whatever else load throws (running
// out of memory above all) is reported as the refusal of that file.
template <typename Load>
auto load_asset(const std::string& relative_path, Load load) {
    AssetFile file = open_asset(relative_path);
    const std::string path = file.path;
    try {
        return load(file);
    } catch (const AssetError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw asset_error(path, "out of memory");
    } catch (const std::exception& error) {
        throw asset_error(path, error.what());
    }
}
