// The Debian package's build of resource_path: assets resolve under the system's data
// directory beside the executable's (<exe dir>/../share/games/bubbletide), whatever the
// working directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/resource_path.h"

namespace fs = std::filesystem;

namespace {

TEST(InstalledResourcePath, ResolvesUnderTheSharedDataDirectoryWhateverTheWorkingDirectory) {
    const fs::path home = fs::current_path();
    // This program stands where the package puts the game (<prefix>/games), so its assets
    // are looked for under <prefix>/share/games/bubbletide, with no ".." left in the path.
    const fs::path prefix = fs::canonical(TEST_PROGRAM_DIR).parent_path();
    const fs::path data = prefix / "share" / "games" / "bubbletide";
    for (const fs::path& working_directory : {fs::path("/"), fs::temp_directory_path(), home}) {
        fs::current_path(working_directory);
        for (const std::string asset : {"assets/fish.png", "assets/NanumGothicCoding-Bold.ttf"}) {
            EXPECT_EQ(resource_path(asset), (data / asset).string())
                << asset << " from " << working_directory;
        }
    }
    fs::current_path(home);
}

}  // namespace
