// The directory holding the running program's executable. The packaged builds keep their
// assets at a fixed place relative to it and find them through this.
#pragma once

#include <filesystem>
#include <optional>

// Empty when the system cannot tell: callers treat that as "unknown" and pick another base
// rather than guessing.
std::optional<std::filesystem::path> executable_directory();
