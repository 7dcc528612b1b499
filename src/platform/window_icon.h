// The window's icon: the game's fish, carried inside the program so that the title bar and
// the taskbar show it on every system without a file to find.
#pragma once

#include <SDL.h>

// Gives the window the fish icon; throws the media error if SDL cannot make it.
void set_window_icon(SDL_Window& window);
