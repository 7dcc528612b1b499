// The one-file package's build of resource_path: assets resolve beside the executable,
// whatever the working directory, and an unreadable link to it means "no package".
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "executable_directory.h"
#include "resource_path.h"

namespace fs = std::filesystem;

namespace {

// This test program's own directory, as the build placed it.
fs::path test_program_directory() {
    return fs::canonical(TEST_PROGRAM_DIR);
}

TEST(PackagedResourcePath, ResolvesBesideTheExecutableWhateverTheWorkingDirectory) {
    const fs::path home = fs::current_path();
    const fs::path expected = test_program_directory() / "assets/fish.png";
    for (const fs::path& working_directory : {fs::path("/"), fs::temp_directory_path(), home}) {
        fs::current_path(working_directory);
        EXPECT_EQ(resource_path("assets/fish.png"), expected.string())
            << "from " << working_directory;
    }
    fs::current_path(home);
}

TEST(ExecutableDirectory, OfTheRunningProgramIsWhereTheBuildPutIt) {
    EXPECT_EQ(executable_directory(), std::optional{test_program_directory()});
}

// Links standing in for /proc/self/exe: only one naming an absolute path gives a directory.
TEST(ExecutableDirectory, IsUnknownUnlessTheLinkNamesAnAbsolutePath) {
    const fs::path scratch =
        fs::temp_directory_path() / ("bubbletide-exe-link-" + std::to_string(getpid()));
    fs::create_directories(scratch);
    fs::create_symlink(scratch / "unpacked/bubbletide", scratch / "absolute");
    fs::create_symlink("unpacked/bubbletide", scratch / "relative");
    fs::create_directories(scratch / "a-directory");

    const struct {
        const char* link;
        std::optional<fs::path> directory;
    } cases[] = {
        {"absolute", scratch / "unpacked"},
        {"relative", std::nullopt},
        {"a-directory", std::nullopt},
        {"missing", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(executable_directory(scratch / c.link), c.directory) << c.link;
    }
    fs::remove_all(scratch);
}

}  // namespace
