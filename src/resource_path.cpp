// Asset location. A plain build reads its assets relative to the working directory at
// the moment of each load.
#include "resource_path.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace {

// The directory a one-file package unpacked itself into. A plain build is never packaged;
// the packaged build learns its directory here, and any failure to learn it means
// "not packaged", so the working directory is used instead.
std::optional<std::filesystem::path> package_base() {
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

}  // namespace

std::string resource_path(const std::string& relative_path) {
    if (const auto base = package_base()) {
        return (*base / relative_path).string();
    }
    return (working_directory() / relative_path).string();
}
