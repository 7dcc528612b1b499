// Plays bgm.mp3 through SDL2_mixer exactly as the game does (Mix_PlayMusic with -1)
// into SDL's "disk" audio driver, which writes every mixed buffer to a file instead of
// a sound card, then checks that what came out repeats with the loop's exact period,
// matches the loop as mpg123 decodes it (tools/audio/check_audio.py holds that against the
// rendered one), crosses the loop point without a jump, and starts out of the silence
// before it without a tick.
//
// Usage: check_sdl_loop DECODED.wav MUSIC.mp3 CAPTURE.raw
// (run with SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=CAPTURE.raw SDL_DISKAUDIODELAY=0)
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/audio_format.h"

namespace {

constexpr std::size_t kRate = AUDIO_RATE;
static_assert(AUDIO_FORMAT == AUDIO_S16SYS && AUDIO_CHANNELS == 2,
              "this check reads the capture as 16-bit stereo");

std::vector<std::int16_t> read_raw(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

int fail(const char* what) {
    std::fprintf(stderr, "check_sdl_loop: %s (%s)\n", what, SDL_GetError());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: check_sdl_loop DECODED.wav MUSIC.mp3 CAPTURE.raw\n");
        return 2;
    }
    if (SDL_Init(SDL_INIT_AUDIO) != 0)
        return fail("SDL_Init");
    if (Mix_Init(MIX_INIT_MP3) == 0)
        return fail("Mix_Init");
    if (Mix_OpenAudio(AUDIO_RATE, AUDIO_FORMAT, AUDIO_CHANNELS, AUDIO_CHUNK_SIZE) != 0)
        return fail("Mix_OpenAudio");

    SDL_AudioSpec wav_format;
    Uint8* wav_bytes = nullptr;
    Uint32 wav_len = 0;
    if (SDL_LoadWAV(argv[1], &wav_format, &wav_bytes, &wav_len) == nullptr)
        return fail("SDL_LoadWAV");
    const auto* wav = reinterpret_cast<const std::int16_t*>(wav_bytes);
    const std::size_t loop_frames = wav_len / 4;

    Mix_Music* music = Mix_LoadMUS(argv[2]);
    if (music == nullptr)
        return fail("Mix_LoadMUS");
    int rate = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&rate, &format, &channels);
    if (rate != AUDIO_RATE || format != AUDIO_FORMAT || channels != AUDIO_CHANNELS)
        return fail("unexpected device format");

    // The driver has been writing silence since Mix_OpenAudio; the music starts about
    // here. Capture two whole loops after that and a few seconds more.
    std::error_code size_ec;
    const std::uintmax_t silence_bytes = std::filesystem::file_size(argv[3], size_ec);
    if (Mix_PlayMusic(music, -1) != 0)
        return fail("Mix_PlayMusic");
    const auto wanted_bytes =
        silence_bytes + static_cast<std::uintmax_t>((2 * loop_frames + 4 * kRate) * 4);
    for (int waited = 0; waited < 600000; waited += 20) {
        std::error_code ec;
        if (std::filesystem::file_size(argv[3], ec) >= wanted_bytes && !ec)
            break;
        SDL_Delay(20);
    }
    Mix_HaltMusic();
    Mix_FreeMusic(music);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_Quit();

    const std::vector<std::int16_t> cap = read_raw(argv[3]);
    // The stream is silence until the music starts; line the capture up with the
    // decoded loop by the offset near the first sound that fits its first 50 ms best.
    std::size_t first_sound = 0;
    while (first_sound < cap.size() && cap[first_sound] == 0)
        ++first_sound;
    first_sound -= first_sound % 2;
    const std::size_t search_from = first_sound > 2048 ? first_sound - 2048 : 0;
    if (cap.size() < search_from + 4096 + (2 * loop_frames + kRate) * 2) {
        std::fprintf(stderr, "check_sdl_loop: captured only %zu frames\n", cap.size() / 2);
        return 1;
    }
    const std::size_t probe = kRate / 20 * 2;
    std::size_t best_offset = 0;
    double best_error = 1e300;
    for (std::size_t off = search_from; off < search_from + 4096; off += 2) {
        double e = 0;
        for (std::size_t i = 0; i < probe; ++i)
            e += std::abs(double(cap[off + i]) - wav[i]);
        if (e < best_error) {
            best_error = e;
            best_offset = off;
        }
    }

    // 1. Loop two repeats loop one sample for sample: the period is the loop's length.
    std::size_t period_mismatch = 0;
    for (std::size_t i = 0; i < loop_frames * 2; ++i)
        if (std::abs(cap[best_offset + i] - cap[best_offset + loop_frames * 2 + i]) > 1)
            ++period_mismatch;

    // 2. It is the decoded music, including across the seam.
    double err2 = 0, sig2 = 0;
    for (std::size_t i = 0; i < loop_frames * 2 + kRate * 2; ++i) {
        const double ref = wav[i % (loop_frames * 2)];
        const double d = cap[best_offset + i] - ref;
        err2 += d * d;
        sig2 += ref * ref;
    }
    const double snr_db = 10 * std::log10(sig2 / std::max(err2, 1.0));

    // 3. The step across the seam is no bigger than steps elsewhere in the music.
    int seam_step = 0, largest_step = 0;
    for (std::size_t i = 2; i < loop_frames * 2; ++i) {
        const int step = std::abs(cap[best_offset + i] - cap[best_offset + i - 2]);
        largest_step = std::max(largest_step, step);
    }
    for (int ch = 0; ch < 2; ++ch) {
        const std::size_t seam = best_offset + loop_frames * 2 + ch;
        seam_step = std::max(seam_step, std::abs(cap[seam] - cap[seam - 2]));
    }

    // 4. Each round starts the music out of silence: its first frame is the step from zero.
    const int first =
        std::max(std::abs(int(cap[best_offset])), std::abs(int(cap[best_offset + 1])));
    const double first_dbfs = 20 * std::log10(std::max(first, 1) / 32768.0);

    std::printf(
        "SDL_mixer loop: music starts at frame %zu, period mismatches %zu, "
        "SNR vs decoded %.1f dB, seam step %d (largest step %d), first frame %.1f dBFS\n",
        best_offset / 2, period_mismatch, snr_db, seam_step, largest_step, first_dbfs);
    SDL_FreeWAV(wav_bytes);
    const bool ok = period_mismatch == 0 && snr_db > 30.0 && seam_step <= largest_step / 4;
    if (!ok)
        std::fprintf(stderr, "check_sdl_loop: the loop is not seamless\n");
    if (first_dbfs > -60.0)
        std::fprintf(stderr, "check_sdl_loop: the music starts with a tick\n");
    return ok && first_dbfs <= -60.0 ? 0 : 1;
}
