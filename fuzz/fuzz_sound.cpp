// Fuzzes load_sound, the swim sound's loader, on any bytes as a WAV asset.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "harness.h"
#include "platform/sound.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const ChunkPtr sound = load_sound(put_asset("swim.wav", data, size));
    } catch (const std::exception&) {
        // A refusal with its reason is what the game does with a bad sound.
    }
    return 0;
}
