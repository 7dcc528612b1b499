// Asks SDL, which reads the program's location from the system itself (the kernel's record on
// Linux, the loaded module on Windows) rather than from argv[0], the environment or a file,
// none of which the program can trust. SDL needs no initialisation for this.
#include "platform/executable_directory.h"

#include <SDL.h>

#include <memory>
#include <string_view>

std::optional<std::filesystem::path> executable_directory() {
    const std::unique_ptr<char, decltype(&SDL_free)> base{SDL_GetBasePath(), SDL_free};
    if (!base) {
        return std::nullopt;
    }
    // SDL gives UTF-8 on every system (a plain char string would be read in the local code page
    // on Windows) and ends the directory with a separator, which parent_path() drops.
    const std::u8string_view text{reinterpret_cast<const char8_t*>(base.get())};
    return std::filesystem::path{text}.parent_path();
}
