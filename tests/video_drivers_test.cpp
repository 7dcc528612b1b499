// The video drivers the game lets SDL try: never the offscreen one, and Wayland exactly where
// libwayland could find a display.
#include "platform/video_drivers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(WaylandReachable, FollowsWhatLibwaylandLooksAt) {
    // A null stands for an unset variable. A display name alone needs an absolute runtime
    // directory to be found in, an absolute display path needs none, and a socket number is enough
    // by itself.
    const struct {
        const char* socket;
        const char* display;
        const char* runtime_dir;
        bool reachable;
    } cases[] = {
        {nullptr, nullptr, nullptr, false},
        {nullptr, "wayland-0", nullptr, false},
        {nullptr, "wayland-0", "relative/run", false},
        {nullptr, nullptr, "/run/user/1000", true},
        {nullptr, "/run/user/1000/wayland-0", nullptr, true},
        {"7", nullptr, nullptr, true},
    };
    for (const auto& c : cases) {
        // The message prints "-" for a null, since streaming a null char pointer is undefined.
        EXPECT_EQ(wayland_reachable(c.socket, c.display, c.runtime_dir), c.reachable)
            << (c.socket ? c.socket : "-") << " " << (c.display ? c.display : "-") << " "
            << (c.runtime_dir ? c.runtime_dir : "-");
    }
}

// A list of drivers as SDL_HINT_VIDEODRIVER takes it, split.
bool lists(const std::string& drivers, const std::string& name) {
    // Commas on both ends let the first and last names match like the middle ones, and only whole:
    // "x11,wayland" holds "wayland" but not "way".
    return ("," + drivers + ",").find("," + name + ",") != std::string::npos;
}

TEST(VideoDriversToTry, KeepSdlsDisplayDriversButOffscreenAndUnreachableWayland) {
    // The session running the test may have set these, which would make Wayland reachable.
    for (const char* name : {"WAYLAND_SOCKET", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"}) {
        ASSERT_EQ(unsetenv(name), 0);
    }
    const std::string without_wayland = video_drivers_to_try();
    EXPECT_TRUE(without_wayland.starts_with("x11")) << without_wayland;
    EXPECT_FALSE(lists(without_wayland, "wayland")) << without_wayland;

    // With the other two still unset, this is the table's fourth case.
    ASSERT_EQ(setenv("XDG_RUNTIME_DIR", "/run/user/0", 1), 0);
    const std::string with_wayland = video_drivers_to_try();
    // The environment belongs to the whole process, so later tests would see a leftover value.
    ASSERT_EQ(unsetenv("XDG_RUNTIME_DIR"), 0);
    EXPECT_TRUE(lists(with_wayland, "wayland")) << with_wayland;

    for (const std::string& drivers : {without_wayland, with_wayland}) {
        for (const char* never : {"offscreen", "dummy", "evdev"}) {
            EXPECT_FALSE(lists(drivers, never)) << drivers;
        }
    }
}

}  // namespace
