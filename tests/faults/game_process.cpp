// Starting the game as a child process and reading how it ended.
#include "game_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Lines that libraries print by themselves next to the game's own, and that the game cannot
// silence without taking stderr away from them, each with the reason it is there.
constexpr std::array<std::string_view, 6> LIBRARY_CHATTER = {
    // libpng's default error handler: SDL_image installs no handler of its own.
    "libpng error: ",
    "libpng warning: ",
    // libmpg123 reports what it skips unless told to be quiet, and SDL_mixer never tells it.
    "[src/libmpg123/",
    "Warning: ",
    // ALSA's default error handler, when the PCM device SDL asks for cannot be opened.
    "ALSA lib ",
    // sndio's, when no sndio server is there to play to (Debian's SDL tries it after ALSA).
    "couldn't open play stream: ",
};

namespace fs = std::filesystem;

// nobody may have no way into the build tree (a checkout in root's home is mode 0700), so it
// runs a copy of the game from a directory that everyone may enter, removed afterwards.
class CopyForNobody {
  public:
    explicit CopyForNobody(const std::string& executable) {
        std::string pattern = (fs::temp_directory_path() / "bubbletide-nobody-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a directory like " + pattern);
        }
        directory = pattern;
        constexpr fs::perms RUNNABLE_BY_ALL = fs::perms::owner_all | fs::perms::group_read |
                                              fs::perms::group_exec | fs::perms::others_read |
                                              fs::perms::others_exec;
        fs::permissions(directory, RUNNABLE_BY_ALL);
        game = directory / fs::path(executable).filename();
        fs::copy_file(executable, game);
        fs::permissions(game, RUNNABLE_BY_ALL);
    }
    CopyForNobody(const CopyForNobody&) = delete;
    CopyForNobody& operator=(const CopyForNobody&) = delete;
    ~CopyForNobody() {
        std::error_code ignored;
        fs::remove_all(directory, ignored);
    }

    fs::path directory;
    fs::path game;
};

std::vector<std::string> environment_for(const GameLaunch& launch) {
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text{*entry};
        const auto equals = text.find('=');
        if (equals != std::string_view::npos) {
            merged[std::string{text.substr(0, equals)}] = std::string{text.substr(equals + 1)};
        }
    }
    for (const auto& [name, value] : launch.environment) {
        if (value) {
            merged[name] = *value;
        } else {
            merged.erase(name);
        }
    }
    std::vector<std::string> entries;
    entries.reserve(merged.size());
    for (const auto& [name, value] : merged) {
        entries.push_back(name);
        entries.back().append("=").append(value);
    }
    return entries;
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void become_game(const char* executable, const char* directory, char** envp,
                              int stderr_fd, const passwd* nobody) {
    const int null_fd = open("/dev/null", O_RDWR);
    if (null_fd < 0 || dup2(null_fd, STDIN_FILENO) < 0 || dup2(null_fd, STDOUT_FILENO) < 0 ||
        dup2(stderr_fd, STDERR_FILENO) < 0 || chdir(directory) != 0) {
        _exit(126);
    }
    if (nobody != nullptr && (setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 ||
                              setuid(nobody->pw_uid) != 0)) {
        _exit(126);
    }
    char* argv[] = {const_cast<char*>(executable), nullptr};
    execve(executable, argv, envp);
    _exit(127);
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

GameEnd run_game(const std::string& executable, const GameLaunch& launch) {
    std::vector<std::string> entries = environment_for(launch);
    std::vector<char*> envp;
    envp.reserve(entries.size() + 1);
    for (std::string& entry : entries) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    const std::string directory = launch.working_directory.string();
    const passwd* nobody = launch.as_nobody && geteuid() == 0 ? getpwnam("nobody") : nullptr;
    if (launch.as_nobody && geteuid() == 0 && nobody == nullptr) {
        throw std::runtime_error("there is no user nobody to run the game as");
    }
    std::optional<CopyForNobody> copy;
    if (nobody != nullptr) {
        copy.emplace(executable);
    }
    const std::string game = copy ? copy->game.string() : executable;

    std::array<int, 2> pipe_fds{};
    if (pipe2(pipe_fds.data(), O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot make a pipe");
    }
    const auto started = Clock::now();
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("cannot fork");
    }
    if (child == 0) {
        become_game(game.c_str(), directory.c_str(), envp.data(), pipe_fds[1], nobody);
    }
    close(pipe_fds[1]);

    GameEnd end;
    std::string text;
    const auto deadline = started + launch.deadline;
    bool open_pipe = true;
    int wait_status = 0;
    while (true) {
        if (waitpid(child, &wait_status, WNOHANG) == child) {
            break;
        }
        if (Clock::now() > deadline) {
            end.hung = true;
            kill(child, SIGKILL);
            waitpid(child, &wait_status, 0);
            break;
        }
        if (!open_pipe) {
            usleep(10000);
            continue;
        }
        pollfd readable{pipe_fds[0], POLLIN, 0};
        if (poll(&readable, 1, 20) > 0) {
            std::array<char, 4096> buffer{};
            const ssize_t got = read(pipe_fds[0], buffer.data(), buffer.size());
            if (got > 0) {
                text.append(buffer.data(), static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                open_pipe = false;
            }
        }
    }
    // Whatever the child wrote just before it ended is still in the pipe.
    std::array<char, 4096> buffer{};
    for (ssize_t got = 0; (got = read(pipe_fds[0], buffer.data(), buffer.size())) > 0;) {
        text.append(buffer.data(), static_cast<std::size_t>(got));
    }
    close(pipe_fds[0]);

    end.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    end.exited = WIFEXITED(wait_status);
    end.status = end.exited ? WEXITSTATUS(wait_status) : -1;
    end.signal = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
    end.stderr_lines = split_lines(text);
    return end;
}

StderrLines sort_stderr(const std::vector<std::string>& lines) {
    StderrLines sorted;
    for (const std::string& line : lines) {
        if (line.starts_with("bubbletide: ")) {
            sorted.own.push_back(line);
            continue;
        }
        bool chatter = false;
        for (const std::string_view prefix : LIBRARY_CHATTER) {
            chatter = chatter || line.starts_with(prefix);
        }
        if (!chatter) {
            sorted.unexplained.push_back(line);
        }
    }
    sorted.own_line_last = !lines.empty() && lines.back().starts_with("bubbletide: ");
    return sorted;
}
