// Calls into each library of the media stack, so that linking it needs all of them.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

int main(int /*argc*/, char* /*argv*/[]) {
    const bool started = IMG_Init(IMG_INIT_PNG) != 0 && Mix_Init(MIX_INIT_MP3) != 0 &&
                         TTF_Init() == 0 && SDL_Init(SDL_INIT_TIMER) == 0;
    TTF_Quit();
    Mix_Quit();
    IMG_Quit();
    SDL_Quit();
    return started ? 0 : 1;
}
