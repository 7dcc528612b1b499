// Linked into the release game only. Its C++ runtime, linked in statically, refers to
// arc4random (behind std::random_device), which glibc has had only since 2.36, while nothing
// else in the game needs more than 2.35. Defined here, it is never asked of glibc, so the
// package also loads on glibc 2.35 systems (Ubuntu 22.04 and what is built on it).
#include <sys/random.h>

#include <cstdint>

// Hidden, so that it stands in for glibc's only within the game's own executable.
extern "C" __attribute__((visibility("hidden"))) std::uint32_t arc4random() noexcept {
    std::uint32_t value = 0;
    // getrandom (glibc 2.25) waits only until the kernel's pool is first seeded after boot;
    // an interrupted call is simply made again.
    while (getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
    }
    return value;
}
