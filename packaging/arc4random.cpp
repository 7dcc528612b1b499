// Linked into the release game only. Its C++ runtime, linked in statically, refers to
// arc4random (behind std::random_device), which glibc has had only since 2.36, while nothing
// else in the game needs more than 2.35. Defined here, it is never asked of glibc, so the
// package also loads on glibc 2.35 systems (Ubuntu 22.04 and what is built on it).
#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

// Hidden, so that it stands in for glibc's only within the game's own executable.
extern "C" __attribute__((visibility("hidden"))) std::uint32_t arc4random() noexcept {
    std::uint32_t value = 0;
    // getrandom (glibc 2.25) waits only until the kernel's pool is first seeded after boot.
    for (;;) {
        const ssize_t got = getrandom(&value, sizeof value, 0);
        if (got == static_cast<ssize_t>(sizeof value)) {
            return value;
        }
        if (got < 0 && errno != EINTR) {
            break;
        }
    }
    // A sandbox that refuses the call must not stall the game: all it seeds is the pipe
    // layouts, which the clock varies from run to run well enough.
    return static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}
