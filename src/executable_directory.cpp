// Reads the program's own location from the kernel rather than from argv[0], the
// environment or a file, none of which the program can trust.
#include "executable_directory.h"

#include <system_error>

std::optional<std::filesystem::path> executable_directory(const std::filesystem::path& self_link) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(self_link, error);
    if (error || !target.is_absolute()) {
        return std::nullopt;
    }
    return target.parent_path();
}
