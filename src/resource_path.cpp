// Asset location. A plain build reads its assets relative to the working directory at
// the moment of each load; the one-file package's build reads them beside its executable.
#include "resource_path.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "executable_directory.h"

namespace {

// The directory a one-file package unpacked itself into. Whether this build is the packaged
// one is settled when it is compiled (BUBBLETIDE_PACKAGED, set only for the package's own
// executable), not guessed at run time from files beside the program, which anyone able to
// write there could plant. The packaged build takes the directory of its own executable;
// any failure to learn it means "not packaged", so the working directory is used instead.
std::optional<std::filesystem::path> package_base() {
#ifdef BUBBLETIDE_PACKAGED
    return executable_directory();
#else
    return std::nullopt;
#endif
}

std::filesystem::path working_directory() {
    std::error_code error;
    std::filesystem::path cwd = std::filesystem::current_path(error);
    if (error) {
        throw std::runtime_error("cannot read the working directory: " + error.message());
    }
    return cwd;
}

}  // namespace

std::string resource_path(const std::string& relative_path) {
    if (const auto base = package_base()) {
        return (*base / relative_path).string();
    }
    return (working_directory() / relative_path).string();
}
