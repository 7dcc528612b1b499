// The table of expected errors, by kind of file and fault.
#include "expected_faults.h"

#include <array>
#include <string_view>

namespace {

// A file the game cannot open at all is reported with the system's reason, whatever its kind;
// a directory is never opened.
constexpr std::string_view MISSING = "No such file or directory";
constexpr std::string_view DIRECTORY = "Is a directory";
constexpr std::string_view UNREADABLE = "Permission denied";

// One row per kind of file, one column per fault in the order of ALL_FAULTS; an empty entry
// means the library accepts the damaged file.
struct KindRow {
    std::string_view suffix;
    std::array<std::string_view, ALL_FAULTS.size()> messages;
};

// Pictures, music and sounds are each checked for their kind before a library sees them.
constexpr std::string_view NOT_PNG = "not a PNG picture";
constexpr std::string_view NOT_MP3 = "not MP3 audio: it holds no run of MPEG frames";
constexpr std::string_view NOT_WAV = "not a WAV sound the game can play";

constexpr std::array<KindRow, 4> TABLE = {{
    {".png",
     {MISSING, NOT_PNG, "the picture is cut short: a part of it runs past the end of the file",
      NOT_PNG, DIRECTORY, UNREADABLE}},
    {".ttf",
     {MISSING, "Couldn't load font file", "Couldn't load font file", "Couldn't load font file",
      DIRECTORY, UNREADABLE}},
    // A cut MP3 is a shorter tune: its frames up to the cut are played.
    {".mp3", {MISSING, NOT_MP3, "", NOT_MP3, DIRECTORY, UNREADABLE}},
    // A cut WAV is a shorter sound; SDL keeps the samples that are there.
    {".wav", {MISSING, NOT_WAV, "", NOT_WAV, DIRECTORY, UNREADABLE}},
}};

}  // namespace

std::optional<std::string> expected_error(const std::string& name, Fault fault,
                                          const std::string& path) {
    for (const KindRow& row : TABLE) {
        if (!name.ends_with(row.suffix)) {
            continue;
        }
        const std::string_view message = row.messages.at(static_cast<std::size_t>(fault));
        if (message.empty()) {
            return std::nullopt;
        }
        return "cannot open " + path + ": " + std::string{message};
    }
    return "no expectation for " + name;
}
