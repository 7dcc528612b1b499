// A throw-away copy of the game's assets/ to run the game in, and the ways the fault tests
// break one of its files: the fixtures behind both the in-process and the process-level
// fault tests.
#pragma once

#include <array>
#include <filesystem>
#include <string>

#include "../asset_names.h"

// What is wrong with an asset file.
enum class Fault {
    Missing,
    Empty,
    Truncated,    // cut to half its size
    RandomBytes,  // as long as the real file, but noise (the same noise on every run)
    Directory,    // a directory of that name in its place
    Unreadable,   // mode 000; only a process that is not root is refused it
};

inline constexpr std::array<Fault, 6> ALL_FAULTS = {
    Fault::Missing,     Fault::Empty,     Fault::Truncated,
    Fault::RandomBytes, Fault::Directory, Fault::Unreadable,
};

const char* fault_name(Fault fault);

// A temporary directory holding assets/ copied from the repository; removed again, whatever
// was done to it, when the object goes. The copy is readable by every user, so that a game
// run as nobody finds it.
class ScratchAssets {
  public:
    ScratchAssets();
    ScratchAssets(const ScratchAssets&) = delete;
    ScratchAssets& operator=(const ScratchAssets&) = delete;
    ~ScratchAssets();

    // assets/<name> in the copy.
    std::filesystem::path file(const std::string& name) const;
    // Puts the repository's file back, then spoils it in the way given.
    void break_file(const std::string& name, Fault fault) const;
    // Puts the repository's file back.
    void restore(const std::string& name) const;
    // Replaces every pipe picture with one a single row high. Such columns hang above the
    // top edge and stand below the bottom one, so no fish ever touches them and a round goes
    // on for as long as a test needs.
    void make_pipes_harmless() const;

    // The game's working directory: assets/ lies in it.
    std::filesystem::path root;
};
