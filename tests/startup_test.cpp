// The built program as a whole, started without a window system or a sound card.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Each test runs a built executable through the shell and judges it by its captured text and how
// it ended. The status stays in the raw form pclose returns, so a test must decode it with the
// wait macros before comparing exit codes; only zero can be compared directly.
struct Outcome {
    int status;
    std::string output;
};

// Runs command through the shell, collecting its standard output and error.
Outcome run(const std::string& command) {
    Outcome outcome{-1, {}};
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return outcome;
    }
    std::array<char, 256> buffer{};
    // Lines over 255 characters arrive in pieces and are joined again here.
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) {
        outcome.output += buffer.data();
    }
    outcome.status = pclose(pipe);
    return outcome;
}

TEST(Startup, WithoutAssetsExitsWithStatusOneNamingTheFont) {
    const auto empty =
        std::filesystem::temp_directory_path() / ("bubbletide-run-" + std::to_string(getpid()));
    std::filesystem::create_directories(empty);
    // A hang ends after 20 seconds with timeout's own status 124, which fails the check for 1.
    const Outcome outcome =
        run("cd '" + empty.string() +
            "' && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 20 '" BUBBLETIDE_EXE "'");
    // Removed before the assertions, since a failing ASSERT returns at once.
    std::filesystem::remove_all(empty);
    ASSERT_TRUE(WIFEXITED(outcome.status)) << "ended by a signal: " << outcome.output;
    EXPECT_EQ(WEXITSTATUS(outcome.status), 1) << outcome.output;
    EXPECT_NE(outcome.output.find("cannot open "), std::string::npos) << outcome.output;
    EXPECT_NE(outcome.output.find("assets/NanumGothicCoding-Bold.ttf"), std::string::npos)
        << outcome.output;
}

TEST(Startup, RandomDrawsDifferFromRunToRun) {
    const Outcome first = run("'" RANDOM_DRAWS_EXE "'");
    const Outcome second = run("'" RANDOM_DRAWS_EXE "'");
    // Raw zero means a normal exit with code 0, so differing error messages cannot pass as
    // differing draws.
    ASSERT_EQ(first.status, 0);
    ASSERT_EQ(second.status, 0);
    EXPECT_NE(first.output, second.output);
}

}  // namespace
