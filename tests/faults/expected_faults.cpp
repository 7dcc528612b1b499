// The table of expected errors, by kind of file and fault.
#include "expected_faults.h"

#include <array>
#include <string_view>

namespace {

constexpr std::string_view PATH = "{path}";

// One row per kind of file, one column per fault in the order of ALL_FAULTS. {path} stands
// for the file's full path; an empty entry means the library accepts the damaged file.
struct KindRow {
    std::string_view suffix;
    std::array<std::string_view, ALL_FAULTS.size()> messages;
};

constexpr std::array<KindRow, 4> TABLE = {{
    {".png",
     {"Couldn't open {path}", "Unsupported image format", "Error reading the PNG file.",
      "Unsupported image format", "Unsupported image format", "Couldn't open {path}"}},
    {".ttf",
     {"Couldn't open {path}", "Couldn't load font file", "Couldn't load font file",
      "Couldn't load font file", "Couldn't load font file", "Couldn't open {path}"}},
    // A cut MP3 is a shorter tune; libmpg123 plays what is there.
    {".mp3",
     {"Couldn't open '{path}'", "music_mpg123: corrupt mp3 file (bad tags.)", "",
      "mpg123_getformat: Failed to find valid MPEG data within limit on resync. (code 28)",
      "music_mpg123: corrupt mp3 file (bad tags.)", "Couldn't open '{path}'"}},
    // A cut WAV is a shorter sound; SDL keeps the samples that are there.
    {".wav",
     {"Couldn't open {path}", "Couldn't read first 4 bytes of audio data", "",
      "Unrecognized audio format", "Couldn't read first 4 bytes of audio data",
      "Couldn't open {path}"}},
}};

std::string with_path(std::string_view message, const std::string& path) {
    std::string text{message};
    if (const auto at = text.find(PATH); at != std::string::npos) {
        text.replace(at, PATH.size(), path);
    }
    return text;
}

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
        return "cannot open " + path + ": " + with_path(message, path);
    }
    return "no expectation for " + name;
}
