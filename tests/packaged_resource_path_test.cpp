// The packaged build of resource_path: assets resolve beside the executable, whatever the
// working directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/executable_directory.h"
#include "platform/resource_path.h"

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

}  // namespace
