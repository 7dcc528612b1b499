// Frame pacing: the clock's arithmetic on a time source the test moves by hand, and that the
// game's clock runs on the system's. How long real frames last is the benchmark's to show.
#include "game/frame_clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/constants.h"
#include "platform/clock.h"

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

// The game's own clock runs on the system's: a frame begun as the clock is made lasts at least
// the frame period by the system's time, and sleeping is what makes it last (a clock that spun
// instead would read the fake time above for ever and fail there).
TEST(FrameClockDefaults, LastsAFramePeriodByTheSystemsTime) {
    const std::uint64_t start = ticks_ms();
    FrameClock clock;
    clock.tick(FPS);
    EXPECT_GE(ticks_ms() - start, static_cast<std::uint64_t>(1000 / FPS));
}

}  // namespace
