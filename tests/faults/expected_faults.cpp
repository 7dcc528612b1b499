// The table of expected errors, by kind of file and fault.
#include "expected_faults.h"

#include <array>
#include <string_view>

namespace {

// A file the game cannot open at all is reported with the system's reason, whatever its kind.
constexpr std::string_view MISSING = "No such file or directory";
constexpr std::string_view UNREADABLE = "Permission denied";

// One row per kind of file, one column per fault in the order of ALL_FAULTS; an empty entry
// means the library accepts the damaged file.
struct KindRow {
    std::string_view suffix;
    std::array<std::string_view, ALL_FAULTS.size()> messages;
};

constexpr std::array<KindRow, 4> TABLE = {{
    {".png",
     {MISSING, "Unsupported image format", "Error reading the PNG file.",
      "Unsupported image format", "Unsupported image format", UNREADABLE}},
    {".ttf",
     {MISSING, "Couldn't load font file", "Couldn't load font file", "Couldn't load font file",
      "Couldn't load font file", UNREADABLE}},
    // A cut MP3 is a shorter tune; libmpg123 plays what is there.
    // Noise begins with no MPEG frame, which the game looks for before the decoder does.
    {".mp3",
     {MISSING, "music_mpg123: corrupt mp3 file (bad tags.)", "",
      "not MP3 audio: no MPEG frame where its sound should begin",
      "music_mpg123: corrupt mp3 file (bad tags.)", UNREADABLE}},
    // A cut WAV is a shorter sound; SDL keeps the samples that are there.
    // Nor is noise a RIFF WAVE file, the one kind the game hands the mixer as a sound.
    {".wav",
     {MISSING, "Couldn't read first 4 bytes of audio data", "", "not a WAV sound the game can play",
      "Couldn't read first 4 bytes of audio data", UNREADABLE}},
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
