// Linked into the release game only, which is built against glibc 2.31 (scripts/media-stack)
// with GCC 12's C++ runtime linked in statically. That runtime was built on a newer glibc and
// refers to two things 2.31 lacks; defined here, hidden, they are never asked of glibc, so the
// game loads on glibc 2.31 and everything newer.
#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

// glibc 2.32's flag that lets the runtime skip atomic operations while a process has one
// thread. Never set here, so the runtime always takes the atomic path, which is always right.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" __attribute__((visibility("hidden"))) char __libc_single_threaded;
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
char __libc_single_threaded = 0;

// glibc 2.36's, behind std::random_device.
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
