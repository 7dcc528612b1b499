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
#include <vector>

#include "platform/asset_file.h"
#include "platform/byte_order.h"
#include "platform/inflated_size.h"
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

// The largest picture the game takes, a side: more than twice its window's, far beyond any art
// for it, and small enough that each picture's rows are addressed well within an int (SDL's
// blitter addresses them so) and that a round whose every picture is the largest there is, of
// noise, stays near 120 MB (at 4096 a side it passed 400 MB).
constexpr Uint32 LARGEST_SIDE = 2048;

// The largest picture file the game takes: four hundred times the largest of its own (10 KB).
// Debian's PNG decoder reads and checks every byte of every chunk, at some 1 GB a second: a
// sparse file of 20 GB held the game for 26 s. The count of the pixel data below reads all of
// that data too, and is bounded by it.
constexpr Sint64 LARGEST_FILE = Sint64{4} << 20;

// What a picture's header says of its pixels.
struct PictureHeader {
    Uint32 width;
    Uint32 height;
    Uint8 bit_depth;
    Uint8 colour_type;
    Uint8 interlace;
};

// The bytes a PNG's pixel data inflates to for its header: each row of each pass (one pass,
// or Adam7's seven) with its filter byte. A header of no kind a PNG has is given the most bits
// a pixel can have; the decoder refuses it anyway.
Uint64 inflated_need(const PictureHeader& header) {
    Uint64 channels = 4;
    switch (header.colour_type) {
        case 0:
        case 3:
            channels = 1;
            break;
        case 2:
            channels = 3;
            break;
        case 4:
            channels = 2;
            break;
        default:
            break;
    }
    constexpr Uint64 MOST_BITS = 16;
    const Uint64 pixel_bits = channels * std::min<Uint64>(header.bit_depth, MOST_BITS);
    const auto rows = [&](Uint64 width, Uint64 height) {
        return width == 0 || height == 0 ? 0 : height * (1 + (width * pixel_bits + 7) / 8);
    };
    if (header.interlace == 0) {
        return rows(header.width, header.height);
    }
    // Each pass's first column and row, and its steps across and down.
    constexpr std::array<std::array<Uint64, 4>, 7> PASSES{{
        {0, 0, 8, 8},
        {4, 0, 8, 8},
        {0, 4, 4, 8},
        {2, 0, 4, 4},
        {0, 2, 2, 4},
        {1, 0, 2, 2},
        {0, 1, 1, 2},
    }};
    Uint64 need = 0;
    for (const auto& [x, y, across, down] : PASSES) {
        const auto count = [](Uint64 size, Uint64 first, Uint64 step) {
            return size > first ? (size - first + step - 1) / step : 0;
        };
        need += rows(count(header.width, x, across), count(header.height, y, down));
    }
    return need;
}

// Why the PNG file's chunks, from the first to the end chunk, are no picture the game takes,
// or nothing. Each must lie whole within the file: Debian's SDL_image hands libpng no sign of
// a read that comes up short, so a chunk that claims more bytes than the file has (a gigabyte,
// in a file of 3 KB) is read on and on from stale bytes, for many seconds. And their pixel
// data must inflate to no more than the header's picture needs: a 2 MB file can inflate to
// 2 GB, all of which the release's decoder holds, and past the picture's end of which Debian's
// goes on inflating for seconds.
std::string chunks_refusal(SDL_RWops* file, Sint64 first, const PictureHeader& header) {
    const Sint64 size = SDL_RWsize(file);
    constexpr const char* cut_short =
        "the picture is cut short: a part of it runs past the end of the file";
    // Each chunk's length and type, its data, then its checksum.
    constexpr Sint64 CHUNK_HEADER = 8;
    constexpr Sint64 CHECKSUM = 4;
    std::array<Uint8, CHUNK_HEADER> chunk{};
    std::vector<Uint8> pixel_data;
    for (Sint64 at = first;;) {
        if (SDL_RWseek(file, at, RW_SEEK_SET) != at ||
            SDL_RWread(file, chunk.data(), 1, chunk.size()) != chunk.size()) {
            return cut_short;
        }
        const Sint64 length = big_endian32(chunk.data());
        at += CHUNK_HEADER + length + CHECKSUM;
        if (at > size) {
            return cut_short;
        }
        if (std::memcmp(&chunk[4], "IDAT", 4) == 0) {
            const std::size_t held = pixel_data.size();
            pixel_data.resize(held + static_cast<std::size_t>(length));
            if (SDL_RWread(file, pixel_data.data() + held, 1, static_cast<std::size_t>(length)) !=
                static_cast<std::size_t>(length)) {
                return cut_short;
            }
        }
        if (std::memcmp(&chunk[4], "IEND", 4) == 0) {
            break;
        }
    }
    const Uint64 need = inflated_need(header);
    if (inflates_past(pixel_data, need)) {
        return "its pixel data inflates past the " + std::to_string(need) + " bytes a " +
               std::to_string(header.width) + " x " + std::to_string(header.height) +
               " picture needs";
    }
    return {};
}

// The reason the file is no picture the game takes, or empty. Only a PNG is handed to the
// decoder, and only one whose header gives a size the game takes: the decoder reserves the
// picture's memory before it reads a pixel, so a file of a few bytes could ask for gigabytes.
std::string picture_refusal(SDL_RWops* file) {
    const Sint64 size = SDL_RWsize(file);
    if (size > LARGEST_FILE) {
        return std::to_string(size) + " bytes: the game takes picture files of at most " +
               std::to_string(LARGEST_FILE) + " bytes";
    }
    constexpr std::array<Uint8, 8> SIGNATURE{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The signature, then the IHDR chunk's length, type, width, height, bit depth, colour
    // type, compression, filter and interlace method.
    std::array<Uint8, 29> bytes{};
    const bool read = SDL_RWread(file, bytes.data(), 1, bytes.size()) == bytes.size();
    if (!read || !std::equal(SIGNATURE.begin(), SIGNATURE.end(), bytes.begin()) ||
        std::memcmp(&bytes[12], "IHDR", 4) != 0) {
        return "not a PNG picture";
    }
    const PictureHeader header{big_endian32(&bytes[16]), big_endian32(&bytes[20]), bytes[24],
                               bytes[25], bytes[28]};
    if (header.width == 0 || header.height == 0 || header.width > LARGEST_SIDE ||
        header.height > LARGEST_SIDE) {
        return "it claims " + std::to_string(header.width) + " x " + std::to_string(header.height) +
               " pixels: the game takes pictures of 1 to " + std::to_string(LARGEST_SIDE) +
               " pixels a side";
    }
    std::string refusal = chunks_refusal(file, SIGNATURE.size(), header);
    SDL_RWseek(file, 0, RW_SEEK_SET);
    return refusal;
}

}  // namespace

Picture::Picture(SurfacePtr surface) : surface(std::move(surface)) {
    static std::atomic<std::uint64_t> made{0};
    number = ++made;
}

Picture load_picture(const std::string& relative_path) {
    return load_asset(relative_path, [](AssetFile& file) {
        if (const std::string reason = picture_refusal(file.stream.get()); !reason.empty()) {
            throw asset_error(file.path, reason.c_str());
        }
        // The PNG decoder alone: a library that knows other formats would otherwise take the
        // file for whatever its first bytes say.
        const SurfacePtr decoded{IMG_LoadPNG_RW(file.stream.get())};
        if (!decoded) {
            throw asset_error(file.path, IMG_GetError());
        }
        // Converted once here (a lossless reordering of the channels) and run-length encoded,
        // so that every blit copies the runs of opaque pixels and skips the clear ones instead
        // of blending each pixel: together about three times faster to draw.
        SurfacePtr picture{SDL_ConvertSurfaceFormat(decoded.get(), FAST_PICTURE_FORMAT, 0)};
        if (!picture || SDL_SetSurfaceBlendMode(picture.get(), SDL_BLENDMODE_BLEND) != 0 ||
            SDL_SetSurfaceRLE(picture.get(), 1) != 0) {
            throw asset_error(file.path, SDL_GetError());
        }
        return Picture{std::move(picture)};
    });
}

SDL_Rect picture_rect(const SDL_Surface& picture) {
    return SDL_Rect{0, 0, picture.w, picture.h};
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
