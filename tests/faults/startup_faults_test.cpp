// The real game, started with each asset broken in each way and started without a display
// or a usable sound device. Whatever is wrong, it must end by itself within seconds, with
// status 1 (never a signal) and one line of its own on stderr: the file or the subsystem,
// then the library's message. Libraries may print lines of their own beside it; only known
// ones are let through (see game_process.cpp for why each is there).
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "acting_as_nobody.h"
#include "expected_faults.h"
#include "game_process.h"
#include "scratch_assets.h"

namespace {

using namespace std::chrono_literals;

// Start-up, and failing it, take a fraction of a second; this is only the limit for a hang.
constexpr auto DEADLINE = 10s;

std::string stderr_text(const GameEnd& end) {
    std::string text;
    for (const std::string& line : end.stderr_lines) {
        text += "  " + line + "\n";
    }
    return text;
}

// A refusal: exited by itself with status 1, its own line last and once, nothing unexplained.
// The own line, for the caller to check.
std::string expect_refusal(const GameEnd& end) {
    const std::string text = stderr_text(end);
    EXPECT_FALSE(end.hung) << "still running after " << DEADLINE.count() << " s:\n" << text;
    EXPECT_TRUE(end.exited) << "ended by " << strsignal(end.signal) << ":\n" << text;
    EXPECT_EQ(end.status, 1) << text;
    const StderrLines lines = sort_stderr(end.stderr_lines);
    EXPECT_EQ(lines.own.size(), 1U) << text;
    EXPECT_TRUE(lines.own_line_last) << text;
    EXPECT_TRUE(lines.unexplained.empty()) << text;
    return lines.own.empty() ? std::string{} : lines.own.front();
}

// The cases here are one asset or, for the alternate pipes, all five: only one alternate is
// drawn at start-up, at random, so a single broken one would be hit one run in five. The
// in-process fault tests pin down each alternate on its own.
struct StartupCase {
    std::string target;
    Fault fault;
};

constexpr const char* ALTERNATES = "alternates";

std::vector<StartupCase> startup_cases() {
    std::vector<std::string> targets;
    for (const std::string_view file : ASSET_FILES) {
        if (std::find(ALTERNATE_PIPE_FILES.begin(), ALTERNATE_PIPE_FILES.end(), file) ==
            ALTERNATE_PIPE_FILES.end()) {
            targets.emplace_back(file);
        }
    }
    targets.emplace_back(ALTERNATES);
    std::vector<StartupCase> cases;
    for (const std::string& target : targets) {
        for (const Fault fault : ALL_FAULTS) {
            const std::string file = target == ALTERNATES ? ALTERNATE_PIPE_FILES.front() : target;
            // Damage a library accepts leaves the game playing; tests/faults/live_faults.py
            // plays such rounds in a real window, which shows when start-up is over.
            if (expected_error(file, fault, file)) {
                cases.push_back({target, fault});
            }
        }
    }
    return cases;
}

void PrintTo(const StartupCase& c, std::ostream* out) {
    *out << c.target << " " << fault_name(c.fault);
}

class BrokenAssetAtStartup : public ::testing::TestWithParam<StartupCase> {};

TEST_P(BrokenAssetAtStartup, EndsWithStatusOneAndOneLineNamingTheFile) {
    const StartupCase& c = GetParam();
    if (c.fault == Fault::Unreadable && !ActingAsNobody{}.possible) {
        GTEST_SKIP() << "running as root and cannot become nobody, so root reads the file";
    }
    const ScratchAssets scratch;
    std::vector<std::string> broken{c.target};
    if (c.target == ALTERNATES) {
        broken.assign(ALTERNATE_PIPE_FILES.begin(), ALTERNATE_PIPE_FILES.end());
    }
    for (const std::string& file : broken) {
        scratch.break_file(file, c.fault);
    }
    const GameEnd end =
        run_game(BUBBLETIDE_EXE,
                 {.working_directory = scratch.root,
                  .environment = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}},
                  .as_nobody = c.fault == Fault::Unreadable,
                  .deadline = DEADLINE});
    const std::string own = expect_refusal(end);
    std::vector<std::string> allowed;
    allowed.reserve(broken.size());
    for (const std::string& file : broken) {
        allowed.push_back("bubbletide: " +
                          expected_error(file, c.fault, scratch.file(file).string()).value());
    }
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), own), allowed.end())
        << own << "\n expected: " << allowed.front();
}

INSTANTIATE_TEST_SUITE_P(EveryFile, BrokenAssetAtStartup, ::testing::ValuesIn(startup_cases()),
                         [](const ::testing::TestParamInfo<StartupCase>& info) {
                             std::string name =
                                 info.param.target.substr(0, info.param.target.find('.'));
                             std::erase(name, '-');
                             return name + "_" + fault_name(info.param.fault);
                         });

// The devices: none of these machines can show the window or play the sound, each for its
// own reason. The video cases keep audio on the dummy driver and the other way round, so
// each run meets exactly one missing device.
struct DeviceCase {
    const char* name;
    std::map<std::string, std::optional<std::string>> environment;
    // What the game was doing, and how the library's message that follows it begins.
    const char* step;
    const char* message_start;
};

void PrintTo(const DeviceCase& c, std::ostream* out) {
    *out << c.name;
}

const std::optional<std::string> UNSET;

std::vector<DeviceCase> device_cases() {
    return {
        // No X display, no Wayland runtime directory, no driver asked for: SDL 2.26 would
        // fall back to its offscreen driver, and libwayland would complain on stderr.
        {"NoDisplayAtAll",
         {{"DISPLAY", UNSET},
          {"WAYLAND_DISPLAY", UNSET},
          {"XDG_RUNTIME_DIR", UNSET},
          {"SDL_VIDEODRIVER", UNSET},
          {"SDL_AUDIODRIVER", "dummy"}},
         "cannot initialise video",
         "no display found"},
        {"X11WithoutDisplay",
         {{"DISPLAY", UNSET}, {"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"}},
         "cannot initialise video",
         "x11 not available"},
        {"UnknownVideoDriver",
         {{"SDL_VIDEODRIVER", "nosuchvideo"}, {"SDL_AUDIODRIVER", "dummy"}},
         "cannot initialise video",
         "nosuchvideo not available"},
        {"UnknownAudioDriver",
         {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "nosuchaudio"}},
         "cannot initialise audio",
         "Audio target 'nosuchaudio' not available"},
        // What a machine without a sound card gets from ALSA, on any machine: a PCM device
        // that does not exist. ALSA prints its own lines about it first.
        {"AlsaWithoutDevice",
         {{"SDL_VIDEODRIVER", "dummy"},
          {"SDL_AUDIODRIVER", "alsa"},
          {"AUDIODEV", "bubbletide_no_such_pcm"}},
         "cannot open audio output",
         "ALSA: Couldn't open audio device: "},
        // No driver asked for, and none with a device: every driver of SDL's is tried, and
        // each one's reason given, SDL's first (PulseAudio) first.
        {"NoSoundServerAtAll",
         {{"SDL_VIDEODRIVER", "dummy"},
          {"SDL_AUDIODRIVER", UNSET},
          {"AUDIODEV", "bubbletide_no_such_pcm"},
          {"PULSE_SERVER", "unix:/nonexistent/bubbletide/pulse"},
          {"PIPEWIRE_REMOTE", "/nonexistent/bubbletide/pipewire"}},
         "cannot open audio output",
         "pulseaudio: "},
        {"PulseAudioWithoutServer",
         {{"SDL_VIDEODRIVER", "dummy"},
          {"SDL_AUDIODRIVER", "pulseaudio"},
          {"PULSE_SERVER", "unix:/nonexistent/bubbletide/pulse"}},
         "cannot initialise audio",
         ""},
    };
}

bool has_drm_device() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        if (entry.path().filename().string().starts_with("card")) {
            return true;
        }
    }
    return false;
}

class MissingDevice : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(MissingDevice, EndsWithStatusOneAndOneLineNamingTheSubsystem) {
    const DeviceCase& c = GetParam();
    if (std::string_view{c.name} == "NoDisplayAtAll" && has_drm_device()) {
        GTEST_SKIP() << "a DRM device is here, and SDL's KMSDRM driver may take the console";
    }
    const ScratchAssets scratch;
    const GameEnd end = run_game(
        BUBBLETIDE_EXE,
        {.working_directory = scratch.root, .environment = c.environment, .deadline = DEADLINE});
    const std::string own = expect_refusal(end);
    const std::string step = std::string{"bubbletide: "} + c.step + ": ";
    EXPECT_TRUE(own.starts_with(step + c.message_start)) << own;
    EXPECT_GT(own.size(), step.size()) << "no library message";
}

INSTANTIATE_TEST_SUITE_P(Devices, MissingDevice, ::testing::ValuesIn(device_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
