// Picture loading and drawing.
#include "picture.h"

#include <SDL_image.h>

#include "media.h"
#include "resource_path.h"

// The picture stays in the pixel format it was decoded to, so its alpha survives and each blit
// converts it to the screen's format.
SurfacePtr load_picture(const std::string& relative_path) {
    const std::string path = resource_path(relative_path);
    SurfacePtr picture{IMG_Load(path.c_str())};
    if (!picture) {
        throw media_error("cannot open " + path, IMG_GetError());
    }
    return picture;
}

SDL_Rect picture_rect(const SDL_Surface& picture) {
    return SDL_Rect{0, 0, picture.w, picture.h};
}

void draw_picture(SDL_Surface* screen, SDL_Surface* picture, const SDL_Rect& at) {
    // SDL clips the destination rectangle in place; the caller's rectangle stays as it is.
    SDL_Rect target = at;
    // The null source takes the whole picture, and SDL reads only target's x and y: at.w and at.h
    // neither scale nor crop it.
    if (SDL_BlitSurface(picture, nullptr, screen, &target) != 0) {
        throw media_error("cannot draw a picture", SDL_GetError());
    }
}

void fill_rect(SDL_Surface* screen, const SDL_Rect& area, Color color) {
    // SDL_MapRGB packs the colour for this surface's own format; the fill then overwrites pixels
    // without blending, and SDL clips it without altering area.
    if (SDL_FillRect(screen, &area, SDL_MapRGB(screen->format, color.r, color.g, color.b)) != 0) {
        throw media_error("cannot fill a rectangle", SDL_GetError());
    }
}
