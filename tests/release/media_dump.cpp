// Writes what one build of the game draws and decodes, so that two builds (the development
// build on Debian's libraries, the release build on its own static stack) can be compared:
// the frames of a seeded session on SDL's dummy drivers, and the music and the swim sound as
// the mixer decodes them for its output. Run from the repository root:
//   media_dump <output directory> [frames]
// which writes frames.rgb (every SAMPLE_EVERY-th frame, packed RGB), frame_hashes.txt (a hash
// of every frame), music.pcm and swim.pcm (16-bit stereo at the mixer's rate), and prints the
// time a frame took to update, draw and hash, on average: what the game's CPU work costs on the
// machine (or under the emulator) it runs on.
#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/constants.h"
#include "game/game.h"
#include "game/random.h"
#include "platform/media.h"
#include "platform/resource_path.h"
#include "platform/sdl_handles.h"
#include "platform/sound.h"
#include "session.h"

namespace {

constexpr std::uint32_t SEED = 12;
// The session's length unless told: some ten rounds, every picture drawn many times over.
constexpr long FRAMES = 3'000;
constexpr long SAMPLE_EVERY = 100;

// The screen's pixels as packed RGB, row by row.
std::vector<char> packed_rgb(SDL_Surface* screen) {
    std::vector<char> rgb;
    rgb.reserve(static_cast<std::size_t>(screen->w) * screen->h * 3);
    for (int y = 0; y < screen->h; ++y) {
        const auto* row = static_cast<const Uint8*>(screen->pixels) + y * screen->pitch;
        for (int x = 0; x < screen->w; ++x) {
            Uint32 value = 0;
            SDL_memcpy(&value, row + x * 4, sizeof value);
            Uint8 r = 0;
            Uint8 g = 0;
            Uint8 b = 0;
            SDL_GetRGB(value, screen->format, &r, &g, &b);
            rgb.insert(rgb.end(),
                       {static_cast<char>(r), static_cast<char>(g), static_cast<char>(b)});
        }
    }
    return rgb;
}

// 64-bit FNV-1a of the screen's pixels, a word at a time: only to tell equal frames from
// different ones.
std::uint64_t frame_hash(SDL_Surface* screen) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (int y = 0; y < screen->h; ++y) {
        const auto* row = static_cast<const Uint8*>(screen->pixels) + y * screen->pitch;
        for (int x = 0; x < screen->w; ++x) {
            Uint32 value = 0;
            SDL_memcpy(&value, row + x * 4, sizeof value);
            hash = (hash ^ (value & 0xFFFFFFU)) * 1099511628211ULL;
        }
    }
    return hash;
}

std::ofstream open_output(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
    return out;
}

void dump_frames(const std::string& directory, long frame_count) {
    const SurfacePtr screen{
        SDL_CreateRGBSurfaceWithFormat(0, SCREEN_WIDTH, SCREEN_HEIGHT, 32, SDL_PIXELFORMAT_RGB888)};
    if (!screen) {
        throw media_error("cannot create the screen", SDL_GetError());
    }
    seed_random(SEED);
    Game game;
    Session session(game, screen.get(), SEED);
    std::ofstream frames = open_output(directory + "/frames.rgb");
    std::ofstream hashes = open_output(directory + "/frame_hashes.txt");
    const Uint64 started = SDL_GetPerformanceCounter();
    for (long frame = 0; frame < frame_count; ++frame) {
        if (!session.frame()) {
            throw std::runtime_error("the session quit without a quit request");
        }
        hashes << std::hex << frame_hash(screen.get()) << '\n';
        if (frame % SAMPLE_EVERY == 0) {
            const std::vector<char> rgb = packed_rgb(screen.get());
            frames.write(rgb.data(), static_cast<std::streamsize>(rgb.size()));
        }
    }
    const double seconds = static_cast<double>(SDL_GetPerformanceCounter() - started) /
                           static_cast<double>(SDL_GetPerformanceFrequency());
    std::printf("%ld frames over %ld rounds, %ld columns entered, %.2f ms a frame\n", frame_count,
                session.rounds, session.spawned,
                seconds * 1000.0 / static_cast<double>(frame_count));
}

void dump_sound(const Mix_Chunk& sound, const std::string& path) {
    open_output(path).write(reinterpret_cast<const char*>(sound.abuf), sound.alen);
}

// Mix_LoadWAV decodes a whole file, MP3 included, through the same decoder and conversion
// to the output format that playback uses.
void dump_music(const std::string& path) {
    const ChunkPtr music{Mix_LoadWAV(resource_path("assets/bgm.mp3").c_str())};
    if (!music) {
        throw media_error("cannot decode assets/bgm.mp3", Mix_GetError());
    }
    dump_sound(*music, path);
}

}  // namespace

int main(int argc, char** argv) {
    const long frame_count = argc == 3 ? std::strtol(argv[2], nullptr, 10) : FRAMES;
    if ((argc != 2 && argc != 3) || frame_count <= 0) {
        std::fprintf(stderr, "usage: media_dump <output directory> [frames]\n");
        return 2;
    }
    if (setenv("SDL_VIDEODRIVER", "dummy", 1) != 0 || setenv("SDL_AUDIODRIVER", "dummy", 1) != 0) {
        std::perror("media_dump: setenv");
        return 1;
    }
    try {
        const Media media;
        const std::string directory = argv[1];
        dump_frames(directory, frame_count);
        dump_music(directory + "/music.pcm");
        // As the game loads it.
        dump_sound(*load_sound("assets/swim.wav"), directory + "/swim.pcm");
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "media_dump: %s\n", error.what());
        return 1;
    }
}
