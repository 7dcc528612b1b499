// Frame pacing: the clock's arithmetic on a time source the test moves by hand, and on the
// real one, that it waits at least a frame and sleeps through the wait.
#include "game/frame_clock.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "game/constants.h"

namespace {

// Moved by hand: work is added by the test, a sleep adds what was asked plus an overrun, as
// a busy machine's sleeps run long. Every wait is written down.
struct FakeTime {
    std::uint64_t now_ms = 5000;
    std::uint32_t overrun_ms = 0;
    std::vector<std::uint32_t> waits;
    int reads = 0;

    FrameClock clock() {
        return FrameClock{[this] { return read(); },
                          [this](std::uint32_t ms) {
                              waits.push_back(ms);
                              now_ms += ms + overrun_ms;
                          }};
    }

    std::uint64_t read() {
        // A clock that spun on the time instead of sleeping would wait here for ever: past
        // any reasonable number of reads the time creeps on, so that it ends, and fails.
        if (++reads > 1000) {
            ++now_ms;
        }
        return now_ms;
    }
};

struct Pacing {
    const char* name;
    std::vector<std::uint64_t> work_ms;  // before each tick
    std::uint32_t overrun_ms;
    std::vector<std::uint32_t> waits;
};

// Test names and failure messages show the case by its name.
void PrintTo(const Pacing& c, std::ostream* out) {
    *out << c.name;
}

class FrameClockPacing : public ::testing::TestWithParam<Pacing> {};

TEST_P(FrameClockPacing, SleepsOutTheFrameFromWhenTheLastWaitReturned) {
    const Pacing& pacing = GetParam();
    FakeTime time;
    time.overrun_ms = pacing.overrun_ms;
    FrameClock clock = time.clock();
    for (const std::uint64_t work : pacing.work_ms) {
        time.now_ms += work;
        time.reads = 0;
        clock.tick(FPS);
        EXPECT_EQ(clock.last_tick_ms, time.now_ms) << "the reference is when the wait returned";
    }
    EXPECT_EQ(time.waits, pacing.waits);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, FrameClockPacing,
    ::testing::Values(Pacing{"NoWork", {0}, 0, {16}}, Pacing{"SomeWork", {5}, 0, {11}},
                      Pacing{"AlmostAFrame", {15}, 0, {1}}, Pacing{"AWholeFrame", {16}, 0, {}},
                      Pacing{"ALongFrame", {40}, 0, {}},
                      // Neither an overrun sleep nor a long frame is taken back from the next.
                      Pacing{"OverrunSleep", {5, 0, 3}, 2, {11, 16, 13}},
                      Pacing{"AfterALongFrame", {40, 0, 5}, 0, {16, 11}}),
    [](const auto& info) { return std::string(info.param.name); });

double process_cpu_seconds() {
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    return static_cast<double>(cpu.tv_sec) + static_cast<double>(cpu.tv_nsec) * 1e-9;
}

// Real time, on SDL's own time source: only lower bounds on how long frames last, since a
// busy machine makes them longer, never shorter. SDL counts milliseconds on the raw monotonic
// clock and the kernel sleeps on the adjusted one, which may run a little faster: a 15 ms sleep
// can end a hair short of 15 of SDL's milliseconds, and a frame then counts as 15.
TEST(FrameClockRealTime, WaitsAtLeastAFrameAndSleepsThroughIt) {
    constexpr int FRAMES = 60;  // about a second
    constexpr std::uint64_t PERIOD_MS = 1000 / FPS;
    constexpr std::uint64_t CLOCK_SKEW_MS = 1;
    const double cpu_before = process_cpu_seconds();
    const std::uint64_t start_ms = SDL_GetTicks64();
    FrameClock clock;
    for (int frame = 0; frame < FRAMES; ++frame) {
        const std::uint64_t previous = clock.last_tick_ms;
        clock.tick(FPS);
        ASSERT_GE(clock.last_tick_ms - previous, PERIOD_MS - CLOCK_SKEW_MS) << "frame " << frame;
    }
    const std::uint64_t wall_ms = SDL_GetTicks64() - start_ms;
    const double cpu_ms = (process_cpu_seconds() - cpu_before) * 1e3;
    EXPECT_GE(wall_ms, PERIOD_MS * FRAMES - CLOCK_SKEW_MS);
    // Sleeping costs next to nothing; a clock that spun would burn the whole second.
    EXPECT_LT(cpu_ms, 0.1 * static_cast<double>(wall_ms))
        << cpu_ms << " ms of processor time in " << wall_ms << " ms";
}

}  // namespace
