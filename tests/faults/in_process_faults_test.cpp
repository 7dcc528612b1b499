// Every asset broken in every way, at every moment the game loads it: start-up, a round
// start (SPACE in the menu makes a new first column) and a spawn in the middle of a round.
// Each time the game must raise exactly the error that names the file and carries the
// library's message, which main() prints as its one line; or, for a damaged file a library
// still takes, play on.
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "../headless.h"
#include "acting_as_nobody.h"
#include "expected_faults.h"
#include "game/game.h"
#include "game/random.h"
#include "scratch_assets.h"

namespace {

enum class Moment { StartUp, RoundStart, Spawn };

const char* moment_name(Moment moment) {
    switch (moment) {
        case Moment::StartUp:
            return "StartUp";
        case Moment::RoundStart:
            return "RoundStart";
        case Moment::Spawn:
            return "Spawn";
    }
    return "?";
}

struct FaultCase {
    std::string file;
    Fault fault;
    Moment moment;
};

// The font, the music, the fish and its sound are loaded once, at start-up; every column
// loads the pipe pictures afresh, at start-up, at each round start and at each spawn.
std::vector<FaultCase> every_load() {
    std::vector<FaultCase> cases;
    for (const std::string file : ASSET_FILES) {
        const bool pipe = file.starts_with("pipe");
        for (const Fault fault : ALL_FAULTS) {
            cases.push_back({file, fault, Moment::StartUp});
            if (pipe) {
                cases.push_back({file, fault, Moment::RoundStart});
                cases.push_back({file, fault, Moment::Spawn});
            }
        }
    }
    return cases;
}

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.file << " " << fault_name(c.fault) << " at " << moment_name(c.moment);
}

std::string case_name(const ::testing::TestParamInfo<FaultCase>& info) {
    std::string name = info.param.file.substr(0, info.param.file.find('.'));
    std::erase(name, '-');
    return name + "_" + fault_name(info.param.fault) + "_" + moment_name(info.param.moment);
}

class InWorkingDirectory {
  public:
    explicit InWorkingDirectory(const std::filesystem::path& directory)
        : previous(std::filesystem::current_path()) {
        std::filesystem::current_path(directory);
    }
    InWorkingDirectory(const InWorkingDirectory&) = delete;
    InWorkingDirectory& operator=(const InWorkingDirectory&) = delete;
    ~InWorkingDirectory() {
        std::error_code ignored;
        std::filesystem::current_path(previous, ignored);
    }

  private:
    std::filesystem::path previous;
};

// Which alternate a column gets is drawn at random, so a broken alternate fails only once it
// is drawn. Each seed replays one run; the runs go on until one of them draws it.
constexpr std::uint32_t SEEDS = 40;
// About twenty spawns: enough for a run to draw any one alternate, whatever the seed.
constexpr int MAX_ROUND_FRAMES = 3500;

class BrokenAsset : public Headless, public ::testing::WithParamInterface<FaultCase> {
  protected:
    BrokenAsset() : in_scratch(scratch.root) {}

    void start_round(Game& game) {
        push(space_down());
        ASSERT_FALSE(game.process_events());
        ASSERT_FALSE(game.menu_on);
    }

    // One run up to the moment of the case, with the file broken just before that moment.
    // The error the load raised, if it failed.
    std::optional<std::string> run_to_the_moment() {
        const FaultCase& c = GetParam();
        switch (c.moment) {
            case Moment::StartUp:
                scratch.break_file(c.file, c.fault);
                return load_error([] { const Game game; });
            case Moment::RoundStart: {
                scratch.restore(c.file);
                Game game;
                scratch.break_file(c.file, c.fault);
                push(space_down());
                return load_error([&] { game.process_events(); });
            }
            case Moment::Spawn:
                return error_at_a_spawn();
        }
        return std::nullopt;
    }

    // A round among harmless columns, so the fish lives on, with the file broken once the
    // round is under way, when only a spawn loads anything.
    std::optional<std::string> error_at_a_spawn() {
        const FaultCase& c = GetParam();
        scratch.make_pipes_harmless();
        Game game;
        start_round(game);
        scratch.break_file(c.file, c.fault);
        for (int frame = 0; frame < MAX_ROUND_FRAMES; ++frame) {
            bool quit = false;
            if (auto error = load_error([&] { quit = run_frame(game, screen.get()); })) {
                return error;
            }
            if (quit || game.menu_on) {
                ADD_FAILURE() << "the round ended at play frame " << frame;
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // A damaged file the libraries took: a round of play past the first spawns, with a kick
    // (and its sound) every few frames and the music on, then a quit request.
    void expect_play_to_go_on() {
        const FaultCase& c = GetParam();
        scratch.make_pipes_harmless();
        scratch.break_file(c.file, c.fault);
        Game game;
        start_round(game);
        // Far enough for two columns to enter.
        for (int frame = 0; frame < 2400 / SCROLL_SPEED; ++frame) {
            if (frame % 30 == 0) {
                push(space_down());
            }
            ASSERT_FALSE(run_frame(game, screen.get()));
            ASSERT_FALSE(game.menu_on);
        }
        EXPECT_GE(game.score, 2U);
        EXPECT_EQ(Mix_PlayingMusic(), 1);
        push(quit_request());
        EXPECT_TRUE(game.process_events());
    }

    // The message of the error load raises, if it raises one; acting as nobody for a file
    // made unreadable.
    std::optional<std::string> load_error(const std::function<void()>& load) const {
        std::optional<ActingAsNobody> nobody;
        if (GetParam().fault == Fault::Unreadable) {
            nobody.emplace();
        }
        try {
            load();
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return std::nullopt;
    }

    ScratchAssets scratch;
    InWorkingDirectory in_scratch;
};

TEST_P(BrokenAsset, IsReportedByNameWithTheLibrarysMessageOrPlaysOn) {
    const FaultCase& c = GetParam();
    if (c.fault == Fault::Unreadable && !ActingAsNobody{}.possible) {
        GTEST_SKIP() << "running as root and cannot act as nobody, so root reads the file";
    }
    const std::optional<std::string> expected =
        expected_error(c.file, c.fault, scratch.file(c.file).string());
    if (!expected) {
        expect_play_to_go_on();
        return;
    }
    for (std::uint32_t seed = 1; seed <= SEEDS; ++seed) {
        seed_random(seed);
        if (const auto error = run_to_the_moment()) {
            EXPECT_EQ(*error, *expected);
            return;
        }
        if (testing::Test::HasFailure()) {
            return;
        }
    }
    ADD_FAILURE() << c.file << " was never loaded at this moment in " << SEEDS << " runs";
}

INSTANTIATE_TEST_SUITE_P(EveryLoad, BrokenAsset, ::testing::ValuesIn(every_load()), case_name);

}  // namespace
