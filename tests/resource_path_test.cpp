// Asset paths resolve below the working directory of the moment.
#include "platform/resource_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Runs a test from a scratch directory and goes back afterwards.
class ScratchDirectory : public ::testing::Test {
  protected:
    ScratchDirectory()
        : home(fs::current_path()),
          scratch(fs::temp_directory_path() / ("bubbletide-path-" + std::to_string(getpid()))) {
        fs::create_directories(scratch / "elsewhere");
        fs::current_path(scratch);
    }
    ~ScratchDirectory() override {
        fs::current_path(home);
        fs::remove_all(scratch);
    }

    fs::path home;
    fs::path scratch;
};

TEST_F(ScratchDirectory, JoinsTheWorkingDirectoryWithTheRelativePath) {
    const std::string resolved = resource_path("assets/fish.png");
    EXPECT_EQ(resolved, (fs::canonical(scratch) / "assets/fish.png").string());
    EXPECT_TRUE(fs::path(resolved).is_absolute());
    // The relative part keeps its own forward slash.
    EXPECT_NE(resolved.find("/assets/fish.png"), std::string::npos);
}

TEST_F(ScratchDirectory, FollowsAChangeOfWorkingDirectory) {
    const std::string before = resource_path("assets/pipe02.png");
    fs::current_path(scratch / "elsewhere");
    const std::string after = resource_path("assets/pipe02.png");
    EXPECT_NE(before, after);
    EXPECT_EQ(after, (fs::canonical(scratch / "elsewhere") / "assets/pipe02.png").string());
}

TEST_F(ScratchDirectory, NeverChecksThatTheFileExists) {
    EXPECT_FALSE(fs::exists(resource_path("assets/no-such-file.png")));
    EXPECT_EQ(fs::path(resource_path("assets/no-such-file.png")).filename(), "no-such-file.png");
}

// Only a start from a place without assets/ gets advice; a file missing from assets/ is a
// damaged copy of the game, not a wrong directory.
TEST_F(ScratchDirectory, AdvisesWhereToStartOnlyWhereAssetsAreMissingAltogether) {
    EXPECT_NE(asset_location_advice("assets/fish.png").find("repository root"), std::string::npos);
    fs::create_directories(scratch / "assets");
    EXPECT_EQ(asset_location_advice("assets/fish.png"), "");
}

}  // namespace
