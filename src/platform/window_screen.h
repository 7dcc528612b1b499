// The screen the game draws on and how it reaches the window. Where the video system gives the
// window a plain software surface (X11 at the depths SDL knows), the game draws straight onto
// it and a present copies what changed. Where it gives none (SDL2's Wayland driver; an X screen
// of depth 30, whose pixel format SDL does not know), the game draws onto a surface of its own,
// shown through an SDL renderer's streaming texture: the same pixels, at the cost of a texture
// upload and a draw a present. Which of the two is chosen at run time, by whether SDL can give
// the window its surface.
#pragma once

#include <SDL.h>

#include <optional>
#include <vector>

#include "platform/sdl_handles.h"

// A surface of the game's own shown through a renderer's streaming texture of the same size.
class TextureScreen {
  public:
    // Throws media_error if the window can have no renderer or texture.
    explicit TextureScreen(SDL_Window& window);

    // The surface to draw on: made anew, at a new address, when the window's size changed.
    SDL_Surface* surface();
    // Uploads the areas of the surface into the texture and shows the whole texture.
    void present(const std::vector<SDL_Rect>& areas);

  private:
    // The window's size in pixels, as the renderer draws into it.
    SDL_Point output_size() const;
    void fit(int width, int height);

    RendererPtr renderer;
    TexturePtr texture;
    SurfacePtr pixels;
};

class WindowScreen {
  public:
    // Takes the window's own surface, or a TextureScreen where SDL cannot give it one. Throws
    // media_error with the reasons of both when neither can be had.
    explicit WindowScreen(SDL_Window& window);

    // The surface to draw this frame on. Taken after the frame's events: when the window
    // changed size, SDL makes its surface anew while handling them and refuses to present the
    // one it replaced.
    SDL_Surface* surface();
    // Shows the areas of the surface in the window: on its own surface nothing at all when
    // there are none, through a texture the whole texture every time.
    void present(const std::vector<SDL_Rect>& areas);
    bool through_texture() const { return texture.has_value(); }

  private:
    SDL_Window* window;
    std::optional<TextureScreen> texture;
};
