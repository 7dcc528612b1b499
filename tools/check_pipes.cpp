// Loads each pipe picture as the game does (SDL2_image) and checks that the white score,
// drawn over everything in screen rows 30 to 70, stays readable where a hanging picture
// (its top at y = -2) passes under it: every opaque pixel of the stone and what grows on
// it in those rows must give white a contrast of at least 4.5:1 (WCAG 2's measure, from
// relative luminance). The pictures scroll across the whole width, so every column counts.
// Pixels at the edges, part see-through, are shown over the sea and only reported.
//
// Usage: check_pipes PIPE.png...
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kHungAt = -2;
constexpr int kScoreTop = 30;
constexpr int kScoreBottom = 70;  // inclusive
constexpr double kWanted = 4.5;
constexpr std::array<int, 3> kSea = {80, 180, 220};

double linear(int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double contrast_with_white(int r, int g, int b) {
    const double luminance = 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
    return 1.05 / (luminance + 0.05);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: check_pipes PIPE.png...\n");
        return 2;
    }
    if ((IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) == 0) {
        std::fprintf(stderr, "check_pipes: IMG_Init: %s\n", IMG_GetError());
        return 1;
    }
    bool ok = true;
    std::vector<double> every;
    for (int i = 1; i < argc; ++i) {
        SDL_Surface* loaded = IMG_Load(argv[i]);
        SDL_Surface* rgba = loaded == nullptr
                                ? nullptr
                                : SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(loaded);
        if (rgba == nullptr) {
            std::fprintf(stderr, "check_pipes: cannot load %s: %s\n", argv[i], SDL_GetError());
            return 1;
        }
        std::vector<double> stone;
        double edge_least = 21.0;  // the most any colour can have: black on white
        int edges = 0;
        for (int y = kScoreTop - kHungAt; y <= kScoreBottom - kHungAt && y < rgba->h; ++y) {
            const auto* row = static_cast<const std::uint8_t*>(rgba->pixels) +
                              static_cast<std::ptrdiff_t>(y) * rgba->pitch;
            for (int x = 0; x < rgba->w; ++x) {
                const std::uint8_t* p = row + 4 * static_cast<std::ptrdiff_t>(x);
                const int a = p[3];
                if (a == 255) {
                    stone.push_back(contrast_with_white(p[0], p[1], p[2]));
                } else if (a > 0) {
                    std::array<int, 3> shown{};
                    for (int c = 0; c < 3; ++c)
                        shown[c] = (p[c] * a + kSea[c] * (255 - a) + 127) / 255;
                    edge_least =
                        std::min(edge_least, contrast_with_white(shown[0], shown[1], shown[2]));
                    ++edges;
                }
            }
        }
        SDL_FreeSurface(rgba);
        if (stone.empty()) {
            std::fprintf(stderr, "check_pipes: %s has no stone under the score\n", argv[i]);
            return 1;
        }
        std::sort(stone.begin(), stone.end());
        const auto readable = static_cast<double>(
            stone.end() - std::lower_bound(stone.begin(), stone.end(), kWanted));
        const std::string name = std::filesystem::path(argv[i]).filename().string();
        std::printf(
            "%s: %zu stone pixels under the score, %.1f%% at 4.5:1 or more, median %.2f:1, "
            "least %.2f:1",
            name.c_str(), stone.size(), 100.0 * readable / static_cast<double>(stone.size()),
            stone[stone.size() / 2], stone.front());
        if (edges > 0)
            std::printf("; %d edge pixels, over the sea least %.2f:1", edges, edge_least);
        std::printf("\n");
        ok = ok && stone.front() >= kWanted;
        every.insert(every.end(), stone.begin(), stone.end());
    }
    std::sort(every.begin(), every.end());
    const auto readable =
        static_cast<double>(every.end() - std::lower_bound(every.begin(), every.end(), kWanted));
    std::printf(
        "all pictures: %.1f%% of stone pixels under the score at 4.5:1 or more, median "
        "%.2f:1, least %.2f:1\n",
        100.0 * readable / static_cast<double>(every.size()), every[every.size() / 2],
        every.front());
    IMG_Quit();
    if (!ok)
        std::fprintf(stderr, "check_pipes: white score text over the stone is below 4.5:1\n");
    return ok ? 0 : 1;
}
