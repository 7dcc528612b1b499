// Mixes bursts of swim sounds over the loudest moment of the music through SDL2_mixer,
// opened as the game opens it (src/platform/audio_format.h, and the default eight mixing
// channels), into SDL's "disk" audio driver, and checks that nothing reaches full
// scale: SDL2_mixer adds every channel onto the music and clamps, so a sum past 0 dBFS
// is heard as clipping.
//
// The mixer starts a sound only at the beginning of a buffer (23 ms), and no player can
// press a key twice within one, so each swim of a burst has a buffer of its own. The
// bursts tried: eight swims one, two and three buffers apart (one is the densest: all
// eight sounding at once, in every channel there is), twelve swims 60 ms apart (a
// frantic player; each lands in the buffer after its press), and the worst
// eight buffers of all: the choice of eight start buffers whose swims add up to the
// largest sample, found from the swim itself. Each burst is mixed alone, then again over
// the music started at the position that puts its own largest sample of the burst's sign
// on the burst's peak: the worst the two can line up.
//
// Sounds are started from the mixer's post-mix callback, so each one begins on a known
// buffer; the driver's file is the silence written while the device was paused, then one
// buffer a callback, which places every buffer in the file.
//
// Usage: check_sdl_headroom MUSIC.mp3 SWIM.wav CAPTURE.raw
// (run with SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=CAPTURE.raw SDL_DISKAUDIODELAY=0)
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/audio_format.h"

namespace {

constexpr int kRate = AUDIO_RATE;
constexpr std::size_t kBuffer = AUDIO_CHUNK_SIZE;  // frames
static_assert(AUDIO_FORMAT == AUDIO_S16SYS && AUDIO_CHANNELS == 2,
              "this check reads the capture as 16-bit stereo");
constexpr std::size_t kGap = 30;   // buffers: longer than a swim, so bursts never meet
constexpr std::size_t kSwims = 8;  // the mixer's default channel count
constexpr int kFullScale = 32767;

struct Cue {
    enum Kind { kMusic, kSwim, kHalt };
    std::size_t buffer;  // the first buffer it sounds in
    Kind kind;
    double position = 0.0;  // seconds into the music
    Mix_Music* music = nullptr;
};

// Set before the callback is installed and used only by it, but for the two counters,
// which the main thread reads as it waits.
std::vector<Cue> cues;
std::size_t next_cue = 0;
Mix_Chunk* swim = nullptr;
std::atomic<std::size_t> buffers_mixed{0};
std::atomic<int> troubles{0};

void SDLCALL run_cues(void* /*unused*/, Uint8* /*stream*/, int len) {
    if (len != static_cast<int>(kBuffer * 4))
        ++troubles;
    // Whatever starts now is mixed from the beginning of the next buffer.
    const std::size_t next = buffers_mixed.load() + 1;
    for (; next_cue < cues.size() && cues[next_cue].buffer == next; ++next_cue) {
        const Cue& cue = cues[next_cue];
        if (cue.kind == Cue::kSwim && Mix_PlayChannel(-1, swim, 0) < 0)
            ++troubles;
        if (cue.kind == Cue::kMusic && Mix_FadeInMusicPos(cue.music, -1, 0, cue.position) != 0)
            ++troubles;
        if (cue.kind == Cue::kHalt)
            Mix_HaltMusic();
    }
    buffers_mixed.store(next);
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "check_sdl_headroom: %s (%s)\n", what.c_str(), SDL_GetError());
    std::exit(1);
}

double dbfs(long sample) {
    return 20.0 * std::log10(static_cast<double>(std::max(std::labs(sample), 1L)) / 32768.0);
}

void open_mixer() {
    if (Mix_OpenAudio(AUDIO_RATE, AUDIO_FORMAT, AUDIO_CHANNELS, AUDIO_CHUNK_SIZE) != 0)
        fail("Mix_OpenAudio");
    int rate = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&rate, &format, &channels);
    if (rate != AUDIO_RATE || format != AUDIO_FORMAT || channels != AUDIO_CHANNELS)
        fail("unexpected device format");
}

// Plays `plan` with the swim sound and, for each music cue, a copy of the music of its own
// (so that no burst's music depends on where the one before it stopped), and returns the
// driver's file from the first callback's buffer on, as interleaved samples.
std::vector<std::int16_t> play(std::vector<Cue> plan, const char* mp3, const char* swim_path,
                               const char* capture) {
    open_mixer();
    swim = Mix_LoadWAV(swim_path);
    if (swim == nullptr)
        fail(std::string("cannot load ") + swim_path);
    for (Cue& cue : plan) {
        if (cue.kind == Cue::kMusic && (cue.music = Mix_LoadMUS(mp3)) == nullptr)
            fail(std::string("cannot load ") + mp3);
    }
    std::stable_sort(plan.begin(), plan.end(),
                     [](const Cue& a, const Cue& b) { return a.buffer < b.buffer; });
    cues = plan;
    next_cue = 0;
    buffers_mixed = 0;
    Mix_SetPostMix(run_cues, nullptr);
    const std::size_t last = cues.back().buffer + kGap;
    for (int waited = 0; buffers_mixed.load() < last; waited += 5) {
        if (waited > 600000)
            fail("the disk driver stopped writing");
        SDL_Delay(5);
    }
    Mix_CloseAudio();
    const std::size_t mixed = buffers_mixed.load();
    for (const Cue& cue : cues) {
        if (cue.music != nullptr)
            Mix_FreeMusic(cue.music);
    }
    Mix_FreeChunk(swim);
    swim = nullptr;

    std::ifstream in(capture, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t buffer_bytes = kBuffer * 4;
    if (bytes.size() % buffer_bytes != 0 || bytes.size() / buffer_bytes < mixed)
        fail("the capture does not hold one buffer a callback");
    const std::size_t skip = bytes.size() - mixed * buffer_bytes;
    std::vector<std::int16_t> samples((bytes.size() - skip) / 2);
    std::memcpy(samples.data(), bytes.data() + skip, samples.size() * 2);
    return samples;
}

std::size_t music_frames(const char* mp3) {
    open_mixer();
    Mix_Music* music = Mix_LoadMUS(mp3);
    if (music == nullptr)
        fail(std::string("cannot load ") + mp3);
    const double seconds = Mix_MusicDuration(music);
    Mix_FreeMusic(music);
    Mix_CloseAudio();
    if (seconds < 1.0)
        fail("the music has no usable duration");
    return static_cast<std::size_t>(std::lround(seconds * kRate));
}

struct Peak {
    long value = 0;         // signed
    std::size_t frame = 0;  // from the start of the span
};

// The largest value of f over frames [0, frames): the largest in size, or with sign +1 or
// -1 the largest of that sign.
Peak peak_of(const std::function<long(std::size_t)>& f, std::size_t frames, int sign = 0) {
    Peak best;
    const auto size = [sign](long v) { return sign == 0 ? std::labs(v) : sign * v; };
    for (std::size_t i = 0; i < frames; ++i) {
        const long v = f(i);
        if (size(v) > size(best.value))
            best = {v, i};
    }
    return best;
}

// Either channel of an interleaved capture, from frame `first`; the larger in size.
std::function<long(std::size_t)> frames_of(const std::vector<std::int16_t>& s, std::size_t first,
                                           int sign = 0) {
    return [&s, first, sign](std::size_t i) -> long {
        const std::size_t at = (first + i) * 2;
        if (at + 1 >= s.size())
            return 0;
        const long l = s[at], r = s[at + 1];
        const auto size = [sign](long v) { return sign == 0 ? std::labs(v) : sign * v; };
        return size(l) >= size(r) ? l : r;
    };
}

struct Burst {
    std::string name;
    std::vector<std::size_t> starts;  // buffers after the burst's first one
    std::size_t buffers() const { return starts.back() + kGap; }
};

std::vector<Burst> fixed_bursts() {
    std::vector<Burst> all;
    for (std::size_t apart = 1; apart <= 3; ++apart) {
        Burst b{std::to_string(kSwims) + " swims " + std::to_string(apart) + " buffer" +
                    (apart > 1 ? "s" : "") + " apart",
                {}};
        for (std::size_t k = 0; k < kSwims; ++k)
            b.starts.push_back(k * apart);
        all.push_back(b);
    }
    Burst frantic{"12 swims 60 ms apart", {}};
    for (std::size_t k = 0; k < 12; ++k) {
        const std::size_t pressed = k * kRate * 60 / 1000;  // frames after the first press
        frantic.starts.push_back((pressed + kBuffer - 1) / kBuffer);
    }
    all.push_back(frantic);
    return all;
}

// The eight start buffers whose swims add up to the largest sample anywhere: at each
// offset within a buffer, the swim's samples one buffer apart are the candidates, and the
// eight largest of one sign win.
Burst worst_burst(const std::vector<long>& one) {
    const std::size_t rows = (one.size() + kBuffer - 1) / kBuffer;
    long best = -1;
    std::vector<std::size_t> best_rows;
    for (std::size_t offset = 0; offset < kBuffer; ++offset) {
        for (int sign : {1, -1}) {
            std::vector<std::pair<long, std::size_t>> candidates;
            for (std::size_t row = 0; row < rows; ++row) {
                const std::size_t at = row * kBuffer + offset;
                candidates.emplace_back(at < one.size() ? sign * one[at] : 0, row);
            }
            std::sort(candidates.rbegin(), candidates.rend());
            long sum = 0;
            std::vector<std::size_t> chosen;
            for (std::size_t k = 0; k < kSwims && k < candidates.size(); ++k) {
                sum += std::max(0L, candidates[k].first);
                chosen.push_back(candidates[k].second);
            }
            if (sum > best) {
                best = sum;
                best_rows = chosen;
            }
        }
    }
    // A swim whose row-th buffer lands on the peak starts (last row - row) buffers in.
    const std::size_t last = *std::max_element(best_rows.begin(), best_rows.end());
    Burst b{"the worst " + std::to_string(kSwims) + " buffers", {}};
    for (std::size_t row : best_rows)
        b.starts.push_back(last - row);
    std::sort(b.starts.begin(), b.starts.end());
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: check_sdl_headroom MUSIC.mp3 SWIM.wav CAPTURE.raw\n");
        return 2;
    }
    const char* mp3 = argv[1];
    const char* swim_path = argv[2];
    const char* capture = argv[3];
    if (SDL_Init(SDL_INIT_AUDIO) != 0)
        fail("SDL_Init");
    if (Mix_Init(MIX_INIT_MP3) == 0)
        fail("Mix_Init");
    const std::size_t loop = music_frames(mp3);

    // Pass one: the music alone, once through in whole buffers, and one swim alone.
    const std::size_t music_at = 4;
    const std::size_t music_buffers = loop / kBuffer;
    const std::size_t swim_at = music_at + music_buffers + kGap;
    const std::vector<std::int16_t> first = play(
        {{music_at, Cue::kMusic}, {music_at + music_buffers, Cue::kHalt}, {swim_at, Cue::kSwim}},
        mp3, swim_path, capture);
    std::vector<long> one(kGap * kBuffer);
    for (std::size_t i = 0; i < one.size(); ++i)
        one[i] = frames_of(first, swim_at * kBuffer)(i);
    const Peak loudest = peak_of(frames_of(first, music_at * kBuffer), music_buffers * kBuffer);

    // Pass two: each burst alone, then over the music lined up at its worst. The burst's
    // peak is known beforehand: the mixer only adds.
    std::vector<Burst> all = fixed_bursts();
    all.push_back(worst_burst(one));
    std::vector<Cue> plan;
    std::vector<std::size_t> alone_at, over_at;
    std::vector<Peak> music_peak, burst_peak;
    std::size_t at = 4;
    for (const Burst& b : all) {
        const auto sum = [&](std::size_t i) {
            long v = 0;
            for (std::size_t s : b.starts)
                if (i >= s * kBuffer && i - s * kBuffer < one.size())
                    v += one[i - s * kBuffer];
            return v;
        };
        const Peak p = peak_of(sum, b.buffers() * kBuffer);
        const int sign = p.value < 0 ? -1 : 1;
        const Peak m =
            peak_of(frames_of(first, music_at * kBuffer, sign), music_buffers * kBuffer, sign);
        music_peak.push_back(m);
        burst_peak.push_back(p);
        const std::size_t position = (m.frame + loop - p.frame % loop) % loop;
        alone_at.push_back(at);
        for (std::size_t s : b.starts)
            plan.push_back({at + s, Cue::kSwim});
        at += b.buffers();
        over_at.push_back(at);
        // A quarter of a frame more keeps the mixer's rounding down from landing one short.
        plan.push_back({at, Cue::kMusic, (static_cast<double>(position) + 0.25) / kRate});
        for (std::size_t s : b.starts)
            plan.push_back({at + s, Cue::kSwim});
        at += b.starts.back() + kGap;
        plan.push_back({at, Cue::kHalt});
        at += kGap;
    }
    const std::vector<std::int16_t> second = play(plan, mp3, swim_path, capture);
    Mix_Quit();
    SDL_Quit();
    if (troubles != 0)
        fail(std::to_string(troubles.load()) + " sounds did not start or buffers were odd");

    std::printf("music alone: peak %.2f dBFS; one swim: peak %.2f dBFS\n", dbfs(loudest.value),
                dbfs(peak_of([&](std::size_t i) { return one[i]; }, one.size()).value));
    long worst = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::size_t span = all[i].buffers() * kBuffer;
        const Peak alone = peak_of(frames_of(second, alone_at[i] * kBuffer), span);
        const Peak both = peak_of(frames_of(second, over_at[i] * kBuffer), span);
        // Both must have sounded where they were planned, or the worst was not tried.
        const auto clamp = [](long v) { return std::clamp(v, -32768L, long{kFullScale}); };
        const long planned = clamp(burst_peak[i].value + music_peak[i].value);
        const long met =
            frames_of(second, over_at[i] * kBuffer, planned < 0 ? -1 : 1)(burst_peak[i].frame);
        const bool alone_as_planned =
            std::labs(burst_peak[i].value) >= kFullScale || alone.value == burst_peak[i].value;
        if (!alone_as_planned || std::labs(met - planned) > 4)
            fail(all[i].name + ": the swims or the music did not start where planned");
        worst = std::max(worst, std::labs(both.value));
        // Where the mixer clamped, the sums it would have made show how far past it went.
        std::printf(
            "%s: %.2f dBFS alone (sum %.2f), %.2f dBFS over the music (sum %.2f; the "
            "music's largest sample of that sign %.2f dBFS)%s\n",
            all[i].name.c_str(), dbfs(alone.value), dbfs(burst_peak[i].value), dbfs(both.value),
            dbfs(burst_peak[i].value + music_peak[i].value), dbfs(music_peak[i].value),
            std::labs(both.value) >= kFullScale ? ": CLIPS" : "");
    }
    std::printf("worst case: %.2f dBFS\n", dbfs(worst));
    if (worst >= kFullScale) {
        std::fprintf(stderr, "check_sdl_headroom: swims over the music reach full scale\n");
        return 1;
    }
    return 0;
}
