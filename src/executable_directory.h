// The directory holding the running program's executable, as the kernel records it. The
// one-file package keeps its assets beside its executable and finds them through this.
#pragma once

#include <filesystem>
#include <optional>

// The directory holding the file that self_link points to; by default the running program.
// Empty when the link cannot be read or does not name an absolute path: callers treat that
// as "unknown" and pick another base rather than guessing.
std::optional<std::filesystem::path> executable_directory(
    const std::filesystem::path& self_link = "/proc/self/exe");
