// Picture loading and drawing.
#include "platform/picture.h"

#include <SDL_image.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "platform/asset_file.h"
#include "platform/media.h"

namespace {

// The window surface is 32-bit XRGB on every driver the game runs on, and SDL blends fastest
// from a picture in that same channel order with an alpha channel. PNGs decode as RGBA.
constexpr Uint32 FAST_PICTURE_FORMAT = SDL_PIXELFORMAT_ARGB8888;
// The pixel size fill_rect and draw_picture_within write themselves.
constexpr std::ptrdiff_t PIXEL_BYTES = 4;

// Where the channels of a 32-bit pixel sit, as bit shifts. The spare byte is a picture's
// alpha, or the screen's byte that holds no colour.
struct ChannelShifts {
    int red;
    int green;
    int blue;
    int spare;
};

ChannelShifts picture_shifts(const SDL_PixelFormat& format) {
    return ChannelShifts{format.Rshift, format.Gshift, format.Bshift, format.Ashift};
}

ChannelShifts screen_shifts(const SDL_PixelFormat& format) {
    const Uint32 colour = format.Rmask | format.Gmask | format.Bmask;
    int spare = 0;
    while (spare < 24 && ((colour >> spare) & 0xFFU) != 0) {
        spare += 8;
    }
    return ChannelShifts{format.Rshift, format.Gshift, format.Bshift, spare};
}

// One pixel of a picture with alpha over one of the screen, each channel (the spare byte too,
// from the alpha at full weight) as picture * alpha / 256 plus screen * (255 - alpha) / 256,
// each part rounded down. Channels are matched by name, so a screen in another channel order
// than the picture's (the browser's canvas) gets the very same colours.
Uint32 blend_pixel(Uint32 picture, Uint32 screen, const ChannelShifts& from,
                   const ChannelShifts& onto) {
    const Uint32 alpha = (picture >> from.spare) & 0xFFU;
    if (alpha == 0) {
        return screen;
    }
    const auto channel = [&](int from_shift, int onto_shift, Uint32 weight) {
        const Uint32 over = (picture >> from_shift) & 0xFFU;
        const Uint32 under = (screen >> onto_shift) & 0xFFU;
        if (alpha == SDL_ALPHA_OPAQUE) {
            return over << onto_shift;
        }
        return (((over * weight) >> 8) + ((under * (SDL_ALPHA_OPAQUE - alpha)) >> 8)) << onto_shift;
    };
    return channel(from.red, onto.red, alpha) | channel(from.green, onto.green, alpha) |
           channel(from.blue, onto.blue, alpha) | channel(from.spare, onto.spare, SDL_ALPHA_OPAQUE);
}

// Whether every colour channel of a 32-bit format is a whole byte.
bool has_byte_channels(const SDL_PixelFormat& format) {
    return format.BytesPerPixel == PIXEL_BYTES && format.Rloss == 0 && format.Gloss == 0 &&
           format.Bloss == 0;
}

// Whether draw_picture_within blends picture onto screen itself: a picture that is not
// run-length encoded (text) with an alpha byte, both 32 bits a pixel with a byte a channel,
// neither needing a lock.
bool blends_itself(const SDL_Surface& screen, SDL_Surface& picture) {
    if (SDL_HasSurfaceRLE(&picture) == SDL_TRUE) {
        return false;
    }
    return has_byte_channels(*screen.format) && has_byte_channels(*picture.format) &&
           picture.format->Aloss == 0 && !SDL_MUSTLOCK(&screen) && !SDL_MUSTLOCK(&picture) &&
           screen.pixels != nullptr && picture.pixels != nullptr;
}

// The most a deflate stream can expand: 1032 to 1, a 258-byte match in each two bits or so.
constexpr Uint64 DEFLATE_MOST_EXPANSION = 1032;

// The samples a pixel of each PNG colour type holds (grey, -, red green blue, palette index,
// grey alpha, -, red green blue alpha), or 0 for a type that PNG has not.
Uint64 png_samples(Uint8 colour_type) {
    constexpr std::array<Uint64, 7> SAMPLES{1, 0, 3, 1, 2, 0, 4};
    return colour_type < SAMPLES.size() ? SAMPLES.at(colour_type) : 0;
}

// The reason a PNG cannot be what its header says, or empty. Its pixels, filtered, are
// deflated into the file, so a picture whose pixels take more bytes than the file could
// inflate to is damaged; refused here, it never makes the decoder reserve memory for it
// (a 69-byte file claiming 14000 x 14000 pixels asked for 784 MB). Anything else that is
// wrong is left to the decoder to find.
std::string impossible_size(SDL_RWops* file) {
    constexpr std::array<Uint8, 8> SIGNATURE{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The signature, then the IHDR chunk's length and type, width, height, depth and type.
    constexpr std::size_t HEADER_BYTES = 26;
    std::array<Uint8, HEADER_BYTES> header{};
    const Sint64 size = SDL_RWsize(file);
    const bool read = SDL_RWread(file, header.data(), 1, header.size()) == header.size();
    SDL_RWseek(file, 0, RW_SEEK_SET);
    if (!read || size <= 0 || !std::equal(SIGNATURE.begin(), SIGNATURE.end(), header.begin()) ||
        std::memcmp(&header[12], "IHDR", 4) != 0) {
        return {};
    }
    const auto big_endian = [&](std::size_t at) {
        return Uint64{header[at]} << 24U | Uint64{header[at + 1]} << 16U |
               Uint64{header[at + 2]} << 8U | Uint64{header[at + 3]};
    };
    const Uint64 width = big_endian(16);
    const Uint64 height = big_endian(20);
    // At most 2^32 * 255 * 4 bits: no overflow, and none in the division below.
    const Uint64 row_bytes = (width * header[24] * png_samples(header[25]) + 7) / 8;
    if (height == 0 || row_bytes <= DEFLATE_MOST_EXPANSION * static_cast<Uint64>(size) / height) {
        return {};
    }
    return "it claims " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels, more than its " + std::to_string(size) +
           " bytes can hold: the picture is damaged";
}

}  // namespace

Picture::Picture(SurfacePtr surface) : surface(std::move(surface)) {
    static std::atomic<std::uint64_t> made{0};
    number = ++made;
}

Picture load_picture(const std::string& relative_path) {
    AssetFile file = open_asset(relative_path);
    if (const std::string reason = impossible_size(file.stream.get()); !reason.empty()) {
        throw media_error("cannot open " + file.path, reason.c_str());
    }
    const SurfacePtr decoded{IMG_LoadTyped_RW(file.stream.release(), 1, "PNG")};
    if (!decoded) {
        throw media_error("cannot open " + file.path, IMG_GetError());
    }
    // Converted once here (a lossless reordering of the channels) and run-length encoded, so
    // that every blit copies the runs of opaque pixels and skips the clear ones instead of
    // blending each pixel: together about three times faster to draw.
    SurfacePtr picture{SDL_ConvertSurfaceFormat(decoded.get(), FAST_PICTURE_FORMAT, 0)};
    if (!picture) {
        throw media_error("cannot convert " + file.path, SDL_GetError());
    }
    if (SDL_SetSurfaceBlendMode(picture.get(), SDL_BLENDMODE_BLEND) != 0 ||
        SDL_SetSurfaceRLE(picture.get(), 1) != 0) {
        throw media_error("cannot prepare " + file.path, SDL_GetError());
    }
    return Picture{std::move(picture)};
}

SDL_Rect picture_rect(const SDL_Surface& picture) {
    return SDL_Rect{0, 0, picture.w, picture.h};
}

void draw_picture(SDL_Surface* screen, SDL_Surface* picture, const SDL_Rect& at) {
    draw_picture_within(screen, picture, at, screen->clip_rect);
}

void draw_picture_within(SDL_Surface* screen, SDL_Surface* picture, const SDL_Rect& at,
                         const SDL_Rect& area) {
    const SDL_Rect placed{at.x, at.y, picture->w, picture->h};
    SDL_Rect wanted{};
    SDL_Rect target{};
    if (SDL_IntersectRect(&placed, &area, &wanted) == SDL_FALSE ||
        SDL_IntersectRect(&wanted, &screen->clip_rect, &target) == SDL_FALSE) {
        return;
    }
    if (!blends_itself(*screen, *picture)) {
        SDL_Rect part{target.x - at.x, target.y - at.y, target.w, target.h};
        if (SDL_BlitSurface(picture, &part, screen, &target) != 0) {
            throw media_error("cannot draw a picture", SDL_GetError());
        }
        return;
    }
    const ChannelShifts picture_channels = picture_shifts(*picture->format);
    const ChannelShifts screen_channels = screen_shifts(*screen->format);
    for (int y = 0; y < target.h; ++y) {
        const auto* from = static_cast<const Uint8*>(picture->pixels) +
                           std::ptrdiff_t{target.y - at.y + y} * picture->pitch +
                           std::ptrdiff_t{target.x - at.x} * PIXEL_BYTES;
        auto* onto = static_cast<Uint8*>(screen->pixels) +
                     std::ptrdiff_t{target.y + y} * screen->pitch +
                     std::ptrdiff_t{target.x} * PIXEL_BYTES;
        for (int x = 0; x < target.w; ++x, from += PIXEL_BYTES, onto += PIXEL_BYTES) {
            Uint32 source = 0;
            Uint32 under = 0;
            std::memcpy(&source, from, sizeof source);
            std::memcpy(&under, onto, sizeof under);
            const Uint32 blended = blend_pixel(source, under, picture_channels, screen_channels);
            std::memcpy(onto, &blended, sizeof blended);
        }
    }
}

void fill_rect(SDL_Surface* screen, const SDL_Rect& area, Color color) {
    const Uint32 value = pixel_value(*screen->format, color);
    // SDL_FillRect writes with streaming stores that bypass the cache: the whole-screen fill
    // of a play frame takes five times as long that way, and the blits that follow have to
    // read the screen back from memory. A 32-bit surface that needs no locking (the window's
    // never does) is written here directly; anything else is left to SDL.
    if (screen->format->BytesPerPixel != PIXEL_BYTES || SDL_MUSTLOCK(screen) ||
        screen->pixels == nullptr) {
        if (SDL_FillRect(screen, &area, value) != 0) {
            throw media_error("cannot fill a rectangle", SDL_GetError());
        }
        return;
    }
    SDL_Rect clipped{};
    if (SDL_IntersectRect(&area, &screen->clip_rect, &clipped) == SDL_FALSE) {
        return;
    }
    // One row is filled pixel by pixel and then copied down: memcpy uses the widest stores
    // the processor has, where a loop built for baseline x86-64 gained little over SDL here.
    const std::ptrdiff_t pitch = screen->pitch;
    auto* first = static_cast<Uint8*>(screen->pixels) + clipped.y * pitch + clipped.x * PIXEL_BYTES;
    std::fill_n(reinterpret_cast<Uint32*>(first), clipped.w, value);
    const auto row_bytes = static_cast<std::size_t>(clipped.w * PIXEL_BYTES);
    Uint8* row = first;
    for (int y = 1; y < clipped.h; ++y) {
        row += pitch;
        std::memcpy(row, first, row_bytes);
    }
}
