// The window's icon, decoded from the PNG the build renders from the icon's SVG and puts
// into the program (window_icon_png.h, cmake/icon.cmake).
#include "platform/window_icon.h"

#include <SDL_image.h>

#include "platform/media.h"
#include "platform/sdl_handles.h"
#include "window_icon_png.h"

void set_window_icon(SDL_Window& window) {
    const RWopsPtr bytes{
        SDL_RWFromConstMem(WINDOW_ICON_PNG, static_cast<int>(sizeof WINDOW_ICON_PNG))};
    if (!bytes) {
        throw media_error("cannot read the window's icon", SDL_GetError());
    }
    const SurfacePtr icon{IMG_Load_RW(bytes.get(), 0)};
    if (!icon) {
        throw media_error("cannot decode the window's icon", IMG_GetError());
    }
    // SDL keeps a copy of the pixels: the surface may go as soon as the window has them.
    SDL_SetWindowIcon(&window, icon.get());
}
