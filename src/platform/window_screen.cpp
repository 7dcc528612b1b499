// Drawing into the window: its own surface where SDL gives one, else a streaming texture.
#include "platform/window_screen.h"

#include <cstddef>
#include <exception>
#include <string>

#include "platform/media.h"

namespace {

// What the game's screen is made in when it is its own: the format of the X11 window surface
// at depth 24, so that both ways draw the very same pixels.
constexpr Uint32 SCREEN_FORMAT = SDL_PIXELFORMAT_RGB888;

// SDL's own message, or, where a driver gives none (SDL 2.26's Wayland driver has no window
// surface and says nothing), what it comes to.
std::string reason_or(const char* message, const std::string& otherwise) {
    return message != nullptr && *message != '\0' ? std::string{message} : otherwise;
}

}  // namespace

TextureScreen::TextureScreen(SDL_Window& window) : renderer{SDL_CreateRenderer(&window, -1, 0)} {
    if (!renderer) {
        throw media_error("cannot make a renderer for the window", SDL_GetError());
    }
    const SDL_Point size = output_size();
    fit(size.x, size.y);
}

SDL_Point TextureScreen::output_size() const {
    SDL_Point size{};
    if (SDL_GetRendererOutputSize(renderer.get(), &size.x, &size.y) != 0) {
        throw media_error("cannot get the renderer's size", SDL_GetError());
    }
    return size;
}

void TextureScreen::fit(int width, int height) {
    texture.reset(SDL_CreateTexture(renderer.get(), SCREEN_FORMAT, SDL_TEXTUREACCESS_STREAMING,
                                    width, height));
    if (!texture) {
        throw media_error("cannot make the window's texture", SDL_GetError());
    }
    pixels.reset(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SCREEN_FORMAT));
    if (!pixels) {
        throw media_error("cannot make the screen", SDL_GetError());
    }
}

SDL_Surface* TextureScreen::surface() {
    const SDL_Point size = output_size();
    if (size.x != pixels->w || size.y != pixels->h) {
        fit(size.x, size.y);
    }
    return pixels.get();
}

void TextureScreen::present(const std::vector<SDL_Rect>& areas) {
    const auto* bytes = static_cast<const Uint8*>(pixels->pixels);
    for (const SDL_Rect& area : areas) {
        const Uint8* first = bytes + static_cast<std::ptrdiff_t>(area.y) * pixels->pitch +
                             static_cast<std::ptrdiff_t>(area.x) * pixels->format->BytesPerPixel;
        if (SDL_UpdateTexture(texture.get(), &area, first, pixels->pitch) != 0) {
            throw media_error("cannot present the window", SDL_GetError());
        }
    }
    // Whatever a renderer showed before may be gone from its back buffer: the whole texture
    // is drawn every time.
    if (SDL_RenderCopy(renderer.get(), texture.get(), nullptr, nullptr) != 0) {
        throw media_error("cannot present the window", SDL_GetError());
    }
    SDL_RenderPresent(renderer.get());
}

WindowScreen::WindowScreen(SDL_Window& window) : window{&window} {
    if (SDL_GetWindowSurface(&window) != nullptr) {
        return;
    }
    const std::string no_surface = reason_or(
        SDL_GetError(), std::string{"the "} + reason_or(SDL_GetCurrentVideoDriver(), "current") +
                            " video driver gives windows no surface");
    SDL_ClearError();
    try {
        texture.emplace(window);
    } catch (const std::exception& error) {
        throw media_error("cannot get the window surface",
                          (no_surface + "; " + error.what()).c_str());
    }
}

SDL_Surface* WindowScreen::surface() {
    if (texture) {
        return texture->surface();
    }
    SDL_Surface* screen = SDL_GetWindowSurface(window);
    if (screen == nullptr) {
        throw media_error("cannot get the window surface",
                          reason_or(SDL_GetError(), "SDL gives no reason").c_str());
    }
    return screen;
}

void WindowScreen::present(const std::vector<SDL_Rect>& areas) {
    // Through a renderer even a frame that changed nothing is shown: SDL's Wayland driver
    // drops a swap made before the compositor first showed the window, and the menu, drawn
    // once, would never be seen.
    if (texture) {
        texture->present(areas);
        return;
    }
    if (!areas.empty() &&
        SDL_UpdateWindowSurfaceRects(window, areas.data(), static_cast<int>(areas.size())) != 0) {
        throw media_error("cannot present the window", SDL_GetError());
    }
}
