// Asset location. A plain build reads its assets relative to the working directory at the
// moment of each load; a packaged build reads them at a fixed place relative to its own
// executable.
#include "platform/resource_path.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "platform/executable_directory.h"

namespace {

// Where a packaged build keeps its files. Whether this build is a packaged one, and where
// its files lie relative to the executable (BUBBLETIDE_DATA_FROM_EXE: "." beside it in the
// one-file and Windows packages, the system's data directory in the installed one), is
// settled when it is compiled, not guessed at run time from files near the program, which
// anyone able to write there could plant. Any failure to learn the executable's directory
// means "not packaged", so the working directory is used instead.
std::optional<std::filesystem::path> package_base() {
#ifdef BUBBLETIDE_DATA_FROM_EXE
    if (const auto directory = executable_directory()) {
        return (*directory / BUBBLETIDE_DATA_FROM_EXE).lexically_normal();
    }
#endif
    return std::nullopt;
}

std::filesystem::path working_directory() {
    std::error_code error;
    std::filesystem::path cwd = std::filesystem::current_path(error);
    if (error) {
        throw std::runtime_error("cannot read the working directory: " + error.message());
    }
    return cwd;
}

// The media libraries take UTF-8 file names on every system.
std::string utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

}  // namespace

std::string resource_path(const std::string& relative_path) {
    if (const auto base = package_base()) {
        return utf8(*base / relative_path);
    }
    return utf8(working_directory() / relative_path);
}

std::string asset_location_advice(const std::string& relative_path) {
    if (package_base()) {
        return {};
    }
    std::error_code error;
    const std::filesystem::path directory = (working_directory() / relative_path).parent_path();
    if (std::filesystem::is_directory(directory, error)) {
        return {};
    }
    return "start the game from the repository root, where assets/ is, or run the one-file package";
}
