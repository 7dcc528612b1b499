// Asset files are opened in this one place, so that every load reports a file it cannot open
// the same way: the libraries' own messages name the path a second time and drop the reason.
#include "platform/asset_file.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/media.h"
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

AssetFile open_asset(const std::string& relative_path) {
    AssetFile file{resource_path(relative_path), nullptr};
    file.stream.reset(SDL_RWFromFile(file.path.c_str(), "rb"));
    if (!file.stream) {
        std::string reason = open_failure(file.path);
        const std::string advice = asset_location_advice(relative_path);
        if (!advice.empty()) {
            reason += "; " + advice;
        }
        throw media_error("cannot open " + file.path, reason.c_str());
    }
    return file;
}
