// Runs the built game as a child process, as a person or a script would start it, and
// tells how it ended: its exit status or the signal that killed it, whether it had to be
// stopped at a deadline, and what it wrote on stderr.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct GameLaunch {
    std::filesystem::path working_directory;
    // Added to (or, with no value, taken out of) the test's own environment.
    std::map<std::string, std::optional<std::string>> environment;
    // Run as nobody when the test runs as root (so that a mode-000 file is refused).
    bool as_nobody = false;
    std::chrono::milliseconds deadline{10000};
};

struct GameEnd {
    bool exited = false;  // ended by returning from main() or exit()
    int status = -1;      // its exit status, when it exited
    int signal = 0;       // the signal that ended it, when it did not
    bool hung = false;    // still running at the deadline, and killed then
    std::chrono::milliseconds took{0};
    std::vector<std::string> stderr_lines;
};

GameEnd run_game(const std::string& executable, const GameLaunch& launch);

// What a finished run wrote on stderr, sorted: the game's own lines ("bubbletide: ..."), and
// any other line that is not known library chatter.
struct StderrLines {
    std::vector<std::string> own;
    std::vector<std::string> unexplained;
    bool own_line_last = false;
};

StderrLines sort_stderr(const std::vector<std::string>& lines);
