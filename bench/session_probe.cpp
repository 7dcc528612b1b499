// The whole game as a player runs it, watched from outside: started in a real window on the
// X server in $DISPLAY (one without a window manager) with SDL's disk audio driver, it is
// timed from process start to its first frame on screen, then played for a minute, with its
// processor time and peak memory read from /proc and the arrival of its frames at the X
// server taken from DAMAGE events. The game itself carries no instrumentation.
//
//   session_probe GAME LAUNCHES AUDIO_FILE [IDLE_LOOP]
//   session_probe --startup-only GAME LAUNCHES AUDIO_FILE
//
// IDLE_LOOP, the game's loop with nothing drawn, is run too for the floor of processor use:
// once silent, like the menu, and once with the music playing, like a round.
// Prints one "name value" line per figure.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "process_stats.h"
#include "x_watch.h"

extern char** environ;

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr seconds FIRST_FRAME_TIMEOUT{20};
constexpr seconds SESSION{60};
constexpr seconds MENU_SETTLE{3};
constexpr seconds MENU_MEASURE{10};
constexpr seconds INTERVALS_FROM{1};  // after the first SPACE
constexpr seconds INTERVALS_FOR{10};
// A kick about every 36 frames keeps the fish hovering, and after a crash the next press
// starts a new round, so the session stays mostly in play without anyone steering.
constexpr milliseconds KICK_PERIOD{600};
// Damage this soon after the last belongs to the same present: frames are 16 ms apart.
constexpr milliseconds SAME_PRESENT{4};
// A longer wait between two presents in play is the menu after a crash, which presents nothing
// after its first frame until SPACE starts the next round.
constexpr double MENU_GAP_MS = 100.0;
// Pixels of the menu box's outline: both show its dark colour only while the menu is up.
constexpr std::uint32_t MENU_OUTLINE = 0x463c14;

double ms_between(SteadyClock::time_point from, SteadyClock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The nearest-rank percentile.
double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto rank =
        static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size())));
    return values.at(std::max<std::size_t>(rank, 1) - 1);
}

bool menu_shown(XWatch& x) {
    return x.pixel(450, 301) == MENU_OUTLINE && x.pixel(231, 350) == MENU_OUTLINE;
}

class RunningGame {
  public:
    RunningGame(XWatch& x, const std::string& path, const char* option = nullptr) : x(x) {
        x.forget_windows();
        char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>(option), nullptr};
        // The probe's own output is its figures: whatever the game (or a package's shell)
        // prints goes nowhere.
        posix_spawn_file_actions_t quiet{};
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        started = SteadyClock::now();
        const int failed = posix_spawn(&pid, path.c_str(), &quiet, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&quiet);
        if (failed != 0) {
            throw std::runtime_error("cannot start " + path);
        }
    }
    RunningGame(const RunningGame&) = delete;
    RunningGame& operator=(const RunningGame&) = delete;
    ~RunningGame() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    // Milliseconds from process start to the first frame on screen: the first damage after
    // which the window shows the menu box (mapping a window paints it too, in black).
    double first_frame_ms() {
        const auto deadline = started + FIRST_FRAME_TIMEOUT;
        while (const auto damage = x.next_damage(deadline)) {
            if (menu_shown(x)) {
                return ms_between(started, *damage);
            }
        }
        throw std::runtime_error("no first frame within 20 s");
    }

    // Asks the game to quit as a window manager or a shell would, and returns its exit status.
    int quit() {
        kill(pid, SIGTERM);
        int status = 0;
        for (int tries = 0; tries < 500; ++tries) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(milliseconds(10));
        }
        throw std::runtime_error("the game did not quit within 5 s");
    }

    XWatch& x;
    pid_t pid = 0;
    SteadyClock::time_point started;
};

void print(const char* name, double value) {
    std::printf("%s %.3f\n", name, value);
}

// Lets the game run until `until`, pressing SPACE every KICK_PERIOD from `kicks_from` on (if
// set), and returns the arrival time of every frame meanwhile. One in six frames is also
// looked at, to tell how much of the time the menu was up.
struct Stretch {
    std::vector<SteadyClock::time_point> frames;
    int looked_at = 0;
    int menu_seen = 0;
};

Stretch run_until(XWatch& x, SteadyClock::time_point until, bool kicking) {
    Stretch stretch;
    std::optional<SteadyClock::time_point> last_damage;
    auto next_kick = SteadyClock::now();
    for (;;) {
        const auto now = SteadyClock::now();
        if (now >= until) {
            return stretch;
        }
        if (kicking && now >= next_kick) {
            x.press_space();
            next_kick += KICK_PERIOD;
        }
        const auto wake = kicking ? std::min(until, next_kick) : until;
        if (const auto damage = x.next_damage(wake)) {
            // A present of several areas damages the window once for each of them.
            const bool same_present = last_damage && *damage - *last_damage < SAME_PRESENT;
            last_damage = damage;
            if (same_present) {
                continue;
            }
            stretch.frames.push_back(*damage);
            // Read right after a frame arrived, the pixel costs the next one nothing.
            if (stretch.frames.size() % 6 == 0) {
                ++stretch.looked_at;
                stretch.menu_seen += menu_shown(x) ? 1 : 0;
            }
        }
    }
}

// The gaps between the frames of play, those of the menu left out.
std::vector<double> play_intervals_ms(const std::vector<SteadyClock::time_point>& frames) {
    std::vector<double> intervals;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        const double gap = ms_between(frames[i - 1], frames[i]);
        if (gap < MENU_GAP_MS) {
            intervals.push_back(gap);
        }
    }
    return intervals;
}

double cpu_percent(std::uint64_t cpu_ns, SteadyClock::duration wall) {
    return 100.0 * static_cast<double>(cpu_ns) /
           static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(wall).count());
}

// Starts the game `launches` times, prints the start-up figures and returns the worst exit
// status.
int measure_startups(XWatch& x, const std::string& game_path, int launches) {
    std::vector<double> startups;
    int worst_status = 0;
    for (int i = 0; i < launches; ++i) {
        RunningGame game(x, game_path);
        startups.push_back(game.first_frame_ms());
        worst_status = std::max(worst_status, game.quit());
    }
    print("startup_ms_median", percentile(startups, 0.5));
    print("startup_ms_max", percentile(startups, 1.0));
    return worst_status;
}

void measure(const std::string& game_path, int launches) {
    XWatch x;
    int worst_status = measure_startups(x, game_path, launches);

    RunningGame game(x, game_path);
    game.first_frame_ms();
    const auto menu_from = game.started + MENU_SETTLE;
    run_until(x, menu_from, false);
    const std::uint64_t menu_cpu = cpu_nanoseconds(game.pid);
    const Stretch menu = run_until(x, menu_from + MENU_MEASURE, false);
    const auto play_from = SteadyClock::now();
    print("menu_cpu_percent",
          cpu_percent(cpu_nanoseconds(game.pid) - menu_cpu, play_from - menu_from));
    // The menu does not change, so after its first frame it presents nothing.
    print("menu_presents", static_cast<double>(menu.frames.size()));

    const std::uint64_t play_cpu = cpu_nanoseconds(game.pid);
    run_until(x, play_from + INTERVALS_FROM, true);
    const Stretch play = run_until(x, play_from + INTERVALS_FROM + INTERVALS_FOR, true);
    const std::vector<double> intervals = play_intervals_ms(play.frames);
    print("play_frames", static_cast<double>(play.frames.size()));
    double played_ms = 0.0;
    for (const double gap : intervals) {
        played_ms += gap;
    }
    print("play_presents_per_second",
          1000.0 * static_cast<double>(intervals.size()) / std::max(played_ms, 1.0));
    print("play_frame_interval_median_ms", percentile(intervals, 0.5));
    print("play_frame_interval_p99_ms", percentile(intervals, 0.99));
    print("play_frame_interval_max_ms", percentile(intervals, 1.0));
    const Stretch rest = run_until(x, game.started + SESSION, true);
    const auto play_to = SteadyClock::now();
    print("play_cpu_percent",
          cpu_percent(cpu_nanoseconds(game.pid) - play_cpu, play_to - play_from));
    const int looked_at = play.looked_at + rest.looked_at;
    const int menu_seen = play.menu_seen + rest.menu_seen;
    print("play_share_percent", 100.0 * (looked_at - menu_seen) / std::max(looked_at, 1));
    print("peak_rss_mib", static_cast<double>(peak_resident_kib(game.pid)) / 1024.0);
    worst_status = std::max(worst_status, game.quit());
    print("worst_exit_status", worst_status);
}

// The loop drawing nothing, silent or (music) with the game's music playing.
void measure_idle_loop(const std::string& path, bool music) {
    XWatch x;
    RunningGame idle(x, path, music ? "--music" : nullptr);
    run_until(x, idle.started + MENU_SETTLE, false);
    const std::uint64_t cpu = cpu_nanoseconds(idle.pid);
    const auto from = SteadyClock::now();
    run_until(x, from + MENU_MEASURE, false);
    const std::string name = music ? "idle_loop_music" : "idle_loop";
    print((name + "_cpu_percent").c_str(),
          cpu_percent(cpu_nanoseconds(idle.pid) - cpu, SteadyClock::now() - from));
    print((name + "_exit_status").c_str(), idle.quit());
}

}  // namespace

int main(int argc, char** argv) {
    // --startup-only: the start-up figures alone, of a game that may also be a one-file
    // package (whose own process is the shell that unpacks and starts the game).
    const bool startup_only = argc > 1 && std::string{argv[1]} == "--startup-only";
    if (startup_only) {
        --argc;
        ++argv;
    }
    if (argc != 4 && (argc != 5 || startup_only)) {
        std::fprintf(stderr,
                     "usage: session_probe GAME LAUNCHES AUDIO_FILE [IDLE_LOOP]\n"
                     "       session_probe --startup-only GAME LAUNCHES AUDIO_FILE\n");
        return 2;
    }
    try {
        // The games started here write their sound to a file rather than a sound card.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", argv[3], 1);
        if (startup_only) {
            XWatch x;
            print("worst_exit_status", measure_startups(x, argv[1], std::stoi(argv[2])));
            return 0;
        }
        measure(argv[1], std::stoi(argv[2]));
        if (argc == 5) {
            measure_idle_loop(argv[4], false);
            measure_idle_loop(argv[4], true);
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "session_probe: %s\n", error.what());
        return 1;
    }
}
