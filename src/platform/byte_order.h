// Whole numbers as asset files store them: the files' own byte order, whatever the machine's.
#pragma once

#include <SDL.h>

#include <cstring>

inline Uint32 big_endian32(const Uint8* bytes) {
    Uint32 value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return SDL_SwapBE32(value);
}

inline Uint32 little_endian32(const Uint8* bytes) {
    Uint32 value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return SDL_SwapLE32(value);
}

inline void set_little_endian32(Uint8* bytes, Uint32 value) {
    const Uint32 stored = SDL_SwapLE32(value);
    std::memcpy(bytes, &stored, sizeof stored);
}
