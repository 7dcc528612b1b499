// Asset files are opened in this one place, so that every load reports a file it cannot open
// the same way: the libraries' own messages name the path a second time and drop the reason.
#include "platform/asset_file.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/resource_path.h"

namespace {

// Why the file at path cannot be opened, in the system's words. SDL keeps only "Couldn't
// open", so the file is tried once more with the C library, whose errno says why; this runs
// only once the game has already failed.
std::string open_failure(const std::string& path) {
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    const int reason = errno;
    if (file != nullptr) {
        std::fclose(file);
        return SDL_GetError();
    }
    return reason != 0 ? std::generic_category().message(reason) : SDL_GetError();
}

}  // namespace

AssetError asset_error(const std::string& path, const char* reason) {
    return AssetError{
        "cannot open " + path + ": " +
        (*reason != '\0' ? reason : "damaged, or not the kind of file its name says")};
}

AssetFile open_asset(const std::string& relative_path) {
    AssetFile file{resource_path(relative_path), nullptr};
    // Links are followed: a link to /dev/zero is a device. What cannot be looked at is left
    // to the opening, which gives the reason.
    std::error_code unknown;
    const std::filesystem::file_type type = std::filesystem::status(file.path, unknown).type();
    if (!unknown && type == std::filesystem::file_type::directory) {
        throw asset_error(file.path, std::generic_category().message(EISDIR).c_str());
    }
    if (!unknown && type != std::filesystem::file_type::regular) {
        throw asset_error(file.path, "not a regular file (a device or a pipe)");
    }
    file.stream.reset(SDL_RWFromFile(file.path.c_str(), "rb"));
    if (!file.stream) {
        std::string reason = open_failure(file.path);
        const std::string advice = asset_location_advice(relative_path);
        if (!advice.empty()) {
            reason += "; " + advice;
        }
        throw asset_error(file.path, reason.c_str());
    }
    return file;
}
