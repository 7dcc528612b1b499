// Fuzzes load_picture, the pipes' and the fish's loader, on any bytes as a PNG asset.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "harness.h"
#include "platform/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const Picture picture = load_picture(put_asset("fish.png", data, size));
    } catch (const std::exception&) {
        // A refusal with its reason is what the game does with a bad picture.
    }
    return 0;
}
