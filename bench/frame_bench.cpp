// Frame costs measured in-process: the game on SDL's dummy video and audio drivers, drawing
// into a real window surface with the real assets from the repository root. Every frame is
// timed on its own, so the median and the 99th percentile are those of single frames; each
// benchmark also reports the heap allocations its frames made.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <vector>

#include "allocation_count.h"
#include "autoplay.h"
#include "game/constants.h"
#include "game/game.h"
#include "platform/media.h"
#include "platform/sdl_handles.h"

namespace {

// Enough frames that the 99th percentile stands on a few hundred samples.
constexpr int PLAY_FRAMES = 30000;
constexpr int MENU_FRAMES = 30000;
// A column is created about every 160 frames, so these take longest to gather.
constexpr int NEW_COLUMN_FRAMES = 300;

bool use_dummy_drivers() {
    return SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy") == SDL_TRUE &&
           SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy") == SDL_TRUE;
}

// What main() sets up before its loop, with the window on the dummy driver.
struct Stage {
    Stage()
        : dummy_drivers(use_dummy_drivers()),
          window(SDL_CreateWindow("Bubbletide", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  SCREEN_WIDTH, SCREEN_HEIGHT, 0)),
          screen(window ? SDL_GetWindowSurface(window.get()) : nullptr) {
        if (screen == nullptr) {
            throw media_error("cannot open the window", SDL_GetError());
        }
    }

    bool dummy_drivers;
    Media media;
    WindowPtr window;
    SDL_Surface* screen;
};

// The nearest-rank percentile of sorted samples.
double percentile(const std::vector<double>& sorted, double fraction) {
    const auto rank =
        static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
    return sorted.at(std::max<std::size_t>(rank, 1) - 1);
}

void report(benchmark::State& state, std::vector<double>& seconds, std::uint64_t allocations) {
    std::sort(seconds.begin(), seconds.end());
    state.counters["median_ms"] = percentile(seconds, 0.50) * 1e3;
    state.counters["p99_ms"] = percentile(seconds, 0.99) * 1e3;
    state.counters["max_ms"] = seconds.back() * 1e3;
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocations) / static_cast<double>(seconds.size());
}

// Plays on until a frame of the wanted kind comes up and times that one; the frames in
// between are played in full but not counted.
void play_frames(benchmark::State& state, Autoplay& autoplay, FrameKind kind) {
    std::vector<double> seconds;
    seconds.reserve(static_cast<std::size_t>(state.max_iterations));
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        TimedFrame frame = autoplay.play_frame();
        while (frame.kind != kind) {
            frame = autoplay.play_frame();
        }
        state.SetIterationTime(frame.seconds);
        seconds.push_back(frame.seconds);
        allocations += frame.allocations;
    }
    report(state, seconds, allocations);
}

// The menu drawn over whatever the last play frame left, as after a crash.
void menu_frames(benchmark::State& state, Game& game, SDL_Surface* screen) {
    std::vector<double> seconds;
    seconds.reserve(static_cast<std::size_t>(state.max_iterations));
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t allocations_before = allocation_count();
        const auto start = std::chrono::steady_clock::now();
        game.display_menu(screen);
        const auto stop = std::chrono::steady_clock::now();
        allocations += allocation_count() - allocations_before;
        const double frame = std::chrono::duration<double>(stop - start).count();
        state.SetIterationTime(frame);
        seconds.push_back(frame);
    }
    report(state, seconds, allocations);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        benchmark::Initialize(&argc, argv);
        Stage stage;
        Game game;
        Autoplay autoplay(game, stage.screen);
        benchmark::RegisterBenchmark("play_frame/two_columns", play_frames, std::ref(autoplay),
                                     FrameKind::TwoColumns)
            ->Iterations(PLAY_FRAMES)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("play_frame/new_column", play_frames, std::ref(autoplay),
                                     FrameKind::NewColumn)
            ->Iterations(NEW_COLUMN_FRAMES)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("menu_frame", menu_frames, std::ref(game), stage.screen)
            ->Iterations(MENU_FRAMES)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "frame_bench: %s\n", error.what());
        return 1;
    }
}
