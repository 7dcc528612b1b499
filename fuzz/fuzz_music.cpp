// Fuzzes load_music on any bytes as the MP3 asset. On the release builds' stack the same bytes
// then go to the mixer straight, tags and all, as the game never hands them: what its patched
// tag readers must withstand on their own. Music the mixer takes is decoded through too, by its
// decoding of a whole file at once (the game's playback runs on the audio thread, at the
// sound card's pace).
#include <SDL.h>
#include <SDL_mixer.h>

#include <cstddef>
#include <cstdint>
#include <exception>

#include "harness.h"
#include "platform/music.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const MusicPtr music = load_music(put_asset("bgm.mp3", data, size));
    } catch (const std::exception&) {
        // A refusal with its reason is what the game does with bad music.
    }
#ifdef FUZZ_RAW_MIXER
    const auto stream = [&] { return SDL_RWFromConstMem(data, static_cast<int>(size)); };
    const MusicPtr raw{Mix_LoadMUSType_RW(stream(), MUS_MP3, 1)};
    if (raw) {
        const ChunkPtr decoded{Mix_LoadWAV_RW(stream(), 1)};
    }
#endif
    return 0;
}
