// Opening the game's font, with every failure given its reason.
#include "font.h"

#include <SDL_ttf.h>

#include "asset_file.h"
#include "media.h"

// Hands the asset's stream to SDL_ttf and throws, naming the file, if no font results.
FontPtr open_font(const std::string& relative_path, int size) {
    AssetFile file = open_asset(relative_path);
    // Cleared so that no stale error passes for this call's reason.
    SDL_ClearError();
    // The 1 has SDL_ttf close the stream, even on failure, hence release().
    FontPtr font{TTF_OpenFontRW(file.stream.release(), 1, size)};
    if (!font) {
        const char* reason = TTF_GetError();
        throw media_error("cannot open " + file.path,
                          *reason != '\0' ? reason : "not a font the game can use");
    }
    return font;
}
