// Start-up as a whole process: every run seeds the random source afresh. (A start-up that
// fails is the fault tests' in tests/faults/, and, from a directory without assets, the
// end-to-end MissingAssetsTest's.)
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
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
