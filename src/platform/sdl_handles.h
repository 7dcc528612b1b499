// Owning handles for SDL objects: each is a move-only std::unique_ptr that calls the
// library's own free function, so no code path has to remember to release anything.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <memory>

template <auto Free>
struct SdlFree {
    template <typename T>
    void operator()(T* handle) const {
        Free(handle);
    }
};

using WindowPtr = std::unique_ptr<SDL_Window, SdlFree<SDL_DestroyWindow>>;
using SurfacePtr = std::unique_ptr<SDL_Surface, SdlFree<SDL_FreeSurface>>;
using RendererPtr = std::unique_ptr<SDL_Renderer, SdlFree<SDL_DestroyRenderer>>;
using TexturePtr = std::unique_ptr<SDL_Texture, SdlFree<SDL_DestroyTexture>>;
using FontPtr = std::unique_ptr<TTF_Font, SdlFree<TTF_CloseFont>>;
using ChunkPtr = std::unique_ptr<Mix_Chunk, SdlFree<Mix_FreeChunk>>;
using MusicPtr = std::unique_ptr<Mix_Music, SdlFree<Mix_FreeMusic>>;
using RWopsPtr = std::unique_ptr<SDL_RWops, SdlFree<SDL_RWclose>>;
