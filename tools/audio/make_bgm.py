#!/usr/bin/python3
"""Renders the background loop: a cheerful tune in F major at 100 beats a minute.

Usage: make_bgm.py OUT.wav

A bright little band: bell lead with a glockenspiel over it from bar 9, marimba broken
chords, plucked bass, a soft pad, and a drum kit (kick, snare and clap, closed and open
hi-hats, a shaker from bar 9, a cymbal on bars 9 and 17) with the odd rising bubble.

The loop is rendered into a cyclic buffer: any note still ringing at the end wraps round
into the start, and the echo, the room and the limiter work circularly too, so the last
sample leads straight into the first and the game can repeat it forever. The band stops
for a breath on the last sixteenth, so the loop point, where every round starts the
music, falls on a silent moment and the first downbeat rises out of it without a click.
"""
import random
import sys

import numpy as np

from wavio import RATE, peak_dbfs, rms_dbfs, write_wav

BPM = 100
BEAT = RATE * 60 // BPM  # 26460 samples: a whole number, so bars line up exactly
SIXTEENTH = BEAT // 4  # 6615, whole as well
BARS = 24
LOOP = BARS * 4 * BEAT
RMS_DBFS = -17.1  # the coder at 96 kb/s takes 0.45 dB off: it is heard at -17.6
PEAK_DBFS = -8.5  # the limiter's ceiling: room for the encoder's overshoot and for swims
BREATH = int(0.085 * RATE)  # the band's silence-bound fade before the loop point
RISE = int(0.02 * RATE)  # and the first downbeat's fade-in after it

NAMES = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def midi(name):
    """'Bb4' -> 70, 'F#3' -> 54."""
    pitch = NAMES[name[0]]
    rest = name[1:]
    while rest and rest[0] in "#b":
        pitch += 1 if rest[0] == "#" else -1
        rest = rest[1:]
    return pitch + 12 * (int(rest) + 1)


def hz(note):
    return 440.0 * 2 ** ((note - 69) / 12)


# One chord for each bar ("Bb C" splits the bar in halves).
CHORDS = """
F Dm Bb C  F Am Bb|C F
F Dm Gm C  Am Dm Bb C
Bb C Am Dm  Gm C Bb C
""".split()

CHORD_TONES = {
    "F": ["F", "A", "C"], "Dm": ["D", "F", "A"], "Bb": ["Bb", "D", "F"],
    "C": ["C", "E", "G"], "Am": ["A", "C", "E"], "Gm": ["G", "Bb", "D"],
}
BASS_ROOT = {"F": "F2", "Dm": "D2", "Bb": "Bb2", "C": "C3", "Am": "A2", "Gm": "G2"}

# The tune, one bar a line: note:beats, 'r' for a rest.
MELODY = """
C5:1 A4:.5 C5:.5 F5:1.5 E5:.5
D5:1 F5:.5 D5:.5 A4:2
Bb4:1 D5:.5 F5:.5 G5:1 F5:1
E5:1.5 D5:.5 C5:2
C5:1 A4:.5 C5:.5 F5:1 A5:1
G5:1 E5:.5 C5:.5 E5:2
D5:1 F5:1 E5:1 G5:1
F5:3 r:1
A5:1 G5:.5 F5:.5 C5:1 F5:1
A5:1 G5:.5 F5:.5 D5:2
Bb4:.5 D5:.5 G5:1 F5:.5 D5:.5 Bb4:1
C5:1 E5:1 G5:2
E5:1 C5:.5 E5:.5 A5:1.5 G5:.5
F5:1 D5:.5 F5:.5 A5:2
G5:1 F5:.5 D5:.5 Bb4:1 D5:1
C5:1.5 D5:.5 E5:1 G5:1
F5:.5 G5:.5 F5:.5 D5:.5 Bb4:1 D5:1
E5:.5 F5:.5 E5:.5 C5:.5 G4:1 C5:1
A4:.5 C5:.5 E5:.5 A5:.5 G5:1 E5:1
F5:1.5 E5:.5 D5:1 A4:1
Bb4:1 D5:1 G5:1.5 A5:.5
G5:1 E5:.5 G5:.5 C6:2
Bb5:1 A5:.5 G5:.5 F5:1 D5:1
E5:1 G5:1 C5:1 E5:.5 G5:.25 r:.25
""".strip().splitlines()

# Drums, one sixteenth a character over a bar: x hit, o soft hit, - nothing.
KICK = "x-------x-o-----"
KICK_PUSH = "x-------x-o---o-"  # every fourth bar, leaning into the next
SNARE = "----x-------x---"
HATS = "x-o-x-o-x-o-x-o-"
HATS_BUSY = "xoooxoooxoooxooo"  # the second and third eight bars
SHAKER = "-o-o-o-o-o-o-o-o"
FILL = "----x-------xoxx"  # the snare's last bar of a section
LAST_BAR = "----x-------xoo-"  # the last bar's fill stops a sixteenth early


class Mix:
    """A stereo cyclic buffer: add() wraps whatever runs past the end to the start."""

    def __init__(self, length):
        self.data = np.zeros((length, 2))

    def add(self, start, mono, pan=0.0):
        """pan -1 is hard left, +1 hard right (constant power)."""
        angle = (pan + 1) * np.pi / 4
        gains = np.array([np.cos(angle), np.sin(angle)])
        n = len(self.data)
        start %= n
        while len(mono):
            part = mono[: n - start]
            self.data[start : start + len(part)] += part[:, None] * gains
            mono = mono[len(part) :]
            start = 0


def times(seconds):
    return np.arange(int(seconds * RATE)) / RATE


def attack(t, seconds):
    return 1 - np.exp(-t / seconds)


class Noise:
    """A table of white noise (fixed seed: the same file every run), band-limited once over
    the whole table; each hit takes a slice of its own."""

    def __init__(self, rng, seconds=3.0):
        n = int(seconds * RATE)
        self.white = np.array([rng.gauss(0.0, 1.0) for _ in range(n)])
        self.rng = rng

    def band(self, low, high):
        bins = np.fft.rfft(self.white)
        freqs = np.fft.rfftfreq(len(self.white), 1 / RATE)
        shape = 1 / np.sqrt(1 + (low / np.maximum(freqs, 1.0)) ** 4)
        shape /= np.sqrt(1 + (freqs / high) ** 4)
        filtered = np.fft.irfft(bins * shape, n=len(self.white))
        # Rounded off at twice its RMS: the same hiss with far lower peaks, so the drums
        # sound as loud as before with less for the limiter to catch.
        rounded = np.tanh(filtered / (2 * np.sqrt(np.mean(filtered**2))))
        return rounded / np.sqrt(np.mean(rounded**2))

    def slice(self, table, n):
        start = self.rng.randrange(len(table) - n)
        return table[start : start + n]


def metal_table(seconds=3.0):
    """Six detuned square waves at clashing pitches, kept only above 7 kHz: the shimmer of
    a small cymbal rather than plain hiss."""
    t = np.arange(int(seconds * RATE)) / RATE
    partials = [263.0, 400.0, 421.0, 531.0, 588.0, 845.0]
    metal = sum(np.sign(np.sin(2 * np.pi * f * t + k)) for k, f in enumerate(partials))
    bins = np.fft.rfft(metal)
    freqs = np.fft.rfftfreq(len(t), 1 / RATE)
    bins *= 1 / np.sqrt(1 + (7000.0 / np.maximum(freqs, 1.0)) ** 6)
    filtered = np.fft.irfft(bins, n=len(t))
    return filtered / np.sqrt(np.mean(filtered**2))


class Kit:
    def __init__(self, rng):
        noise = Noise(rng)
        self.noise = noise
        self.hiss = noise.band(7000, 16000)
        self.snare_noise = noise.band(1800, 9000)
        self.clap_noise = noise.band(1000, 6000)
        self.click_noise = noise.band(1500, 6000)
        self.metal = metal_table()
        self.rng = rng

    def kick(self, velocity):
        t = times(0.42)
        # The pitch drops from 150 Hz to 47 Hz: f(t) = 47 + 103 exp(-t / 0.03).
        phase = 2 * np.pi * (47 * t + 103 * 0.03 * (1 - np.exp(-t / 0.03)))
        body = np.sin(phase) * np.exp(-t / 0.13) * attack(t, 0.002)
        click = self.noise.slice(self.click_noise, len(t)) * np.exp(-t / 0.004) * 0.06
        return velocity * (body + click)

    def snare(self, velocity):
        t = times(0.3)
        body = np.sin(2 * np.pi * 185 * t) + 0.5 * np.sin(2 * np.pi * 330 * t)
        body *= np.exp(-t / 0.045)
        rattle = self.noise.slice(self.snare_noise, len(t)) * np.exp(-t / 0.075)
        return velocity * (0.55 * body + 0.5 * rattle) * attack(t, 0.0008)

    def clap(self, velocity):
        """Three quick slaps and their ring, spread a little like a room full of hands."""
        t = times(0.3)
        slaps = sum(
            np.where(t >= at, np.exp(-np.maximum(t - at, 0) / 0.005), 0.0)
            for at in (0.0, 0.008, 0.018)
        )
        ring = np.where(t >= 0.018, np.exp(-np.maximum(t - 0.018, 0) / 0.09), 0.0)
        env = (0.6 * slaps + ring) * attack(t, 0.0006)
        return velocity * env * self.noise.slice(self.clap_noise, len(t)) * 0.45

    def hat(self, velocity, open_hat=False):
        decay = 0.22 if open_hat else 0.028
        t = times(0.5 if open_hat else 0.12)
        tone = 0.6 * self.noise.slice(self.metal, len(t))
        tone += 0.5 * self.noise.slice(self.hiss, len(t))
        return velocity * tone * np.exp(-t / decay) * attack(t, 0.0004)

    def shaker(self, velocity):
        t = times(0.09)
        env = attack(t, 0.006) * np.exp(-t / 0.022)
        return velocity * env * self.noise.slice(self.hiss, len(t))

    def cymbal(self, velocity):
        t = times(2.2)
        wash = 0.7 * self.noise.slice(self.metal, len(t))
        wash += 0.6 * self.noise.slice(self.hiss, len(t))
        return velocity * wash * np.exp(-t / 0.7) * attack(t, 0.002)


def marimba(freq, beats, velocity):
    """Wooden bar: a bright strike whose overtones (at 3.9x and 10x) die first."""
    t = times(1.6)
    held = beats * BEAT / RATE
    damp = np.where(t < held, 1.0, np.exp(-(t - held) / 0.12))
    tone = (
        np.sin(2 * np.pi * freq * t) * np.exp(-t / 0.45)
        + 0.34 * np.sin(2 * np.pi * 3.93 * freq * t) * np.exp(-t / 0.08)
        + 0.12 * np.sin(2 * np.pi * 10.6 * freq * t) * np.exp(-t / 0.025)
    )
    return velocity * tone * attack(t, 0.0015) * damp


def bell(freq, beats, velocity):
    """Vibraphone-like lead with a bright tine on the strike and a slow watery tremolo."""
    t = times(beats * 60 / BPM + 1.2)
    held = beats * BEAT / RATE
    damp = np.where(t < held, 1.0, np.exp(-(t - held) / 0.16))
    # The overtones start out of step with the fundamental, so the strike's peaks stay
    # low for how loud it sounds.
    tone = (
        np.sin(2 * np.pi * freq * t)
        + 0.30 * np.sin(2 * np.pi * 2 * freq * t + 1.9) * np.exp(-t / 0.5)
        + 0.16 * np.sin(2 * np.pi * 3 * freq * t + 0.8) * np.exp(-t / 0.25)
        + 0.14 * np.sin(2 * np.pi * 4.0 * freq * t + 2.6) * np.exp(-t / 0.15)
        + 0.10 * np.sin(2 * np.pi * 7.1 * freq * t + 1.4) * np.exp(-t / 0.03)
    )
    tremolo = 1 - 0.15 * (0.5 - 0.5 * np.cos(2 * np.pi * 5.0 * t))
    env = attack(t, 0.003) * np.exp(-t / 1.4)
    return velocity * tone * tremolo * env * damp


def glockenspiel(freq, velocity):
    """Small steel bars an octave over the tune: bell-like, clangy overtones, quickly gone."""
    t = times(0.9)
    tone = (
        np.sin(2 * np.pi * freq * t) * np.exp(-t / 0.35)
        + 0.35 * np.sin(2 * np.pi * 2.76 * freq * t) * np.exp(-t / 0.12)
        + 0.15 * np.sin(2 * np.pi * 5.40 * freq * t) * np.exp(-t / 0.05)
    )
    return velocity * tone * attack(t, 0.0008)


def bass(freq, beats, velocity):
    """Plucked bass with a bit of bite on the pluck."""
    t = times(beats * 60 / BPM + 0.3)
    held = beats * BEAT / RATE
    damp = np.where(t < held, 1.0, np.exp(-(t - held) / 0.04))
    tone = (
        np.sin(2 * np.pi * freq * t)
        + 0.45 * np.sin(2 * np.pi * 2 * freq * t + 2.2) * np.exp(-t / 0.25)
        + 0.22 * np.sin(2 * np.pi * 3 * freq * t + 1.1) * np.exp(-t / 0.12)
        + 0.10 * np.sin(2 * np.pi * 5 * freq * t + 2.8) * np.exp(-t / 0.05)
    )
    env = attack(t, 0.004) * np.exp(-t / 0.9)
    return velocity * tone * env * damp


def pad(freqs, beats, velocity):
    """Two slightly detuned sines a note, one per side, swelling slowly: the sea."""
    t = times(beats * 60 / BPM + 0.8)
    held = beats * BEAT / RATE
    env = attack(t, 0.35) * np.where(t < held, 1.0, np.exp(-(t - held) / 0.2))
    left = sum(np.sin(2 * np.pi * f * 0.997 * t) for f in freqs)
    right = sum(np.sin(2 * np.pi * f * 1.003 * t + 1.0) for f in freqs)
    return velocity * env * left, velocity * env * right


def bubble_blip(freq, velocity):
    t = times(0.09)
    phase = 2 * np.pi * freq * (t + 25 * t * t / 2)
    return velocity * np.sin(phase) * attack(t, 0.002) * np.exp(-t / 0.025)


def bar_chords():
    """Yields (start sample, length in beats, chord name) for each chord."""
    for bar, symbol in enumerate(CHORDS):
        parts = symbol.split("|")
        beats = 4 / len(parts)
        for i, name in enumerate(parts):
            yield bar * 4 * BEAT + int(i * beats * BEAT), beats, name


def circular_window(signal, width, reduce):
    """reduce (np.minimum or np.add) over a centred window of `width` samples, wrapping
    round the loop; van Herk's running blocks keep it linear in the length."""
    n = len(signal)
    half = width // 2
    padded = np.concatenate([signal[n - half :], signal, signal[: width - half]])
    if reduce is np.add:
        sums = np.concatenate([[0.0], np.cumsum(padded)])
        return (sums[width : width + n] - sums[:n]) / width
    blocks = -(-len(padded) // width)
    filled = np.concatenate([padded, np.full(blocks * width - len(padded), np.inf)])
    rows = filled.reshape(blocks, width)
    ahead = np.minimum.accumulate(rows, axis=1).ravel()
    behind = np.minimum.accumulate(rows[:, ::-1], axis=1)[:, ::-1].ravel()
    return np.minimum(behind[:n], ahead[width - 1 : width - 1 + n])


def saturate(signal, cut_db):
    """Rounds a part's loudest peaks off by cut_db with a tanh curve, leaving quiet
    passages as they were: the extra overtones only brighten a pluck or a drum."""
    peak = np.max(np.abs(signal))
    wanted = peak * 10 ** (-cut_db / 20)
    low, high = 1e-6, 1e3
    for _ in range(200):  # tanh(d * peak) / d falls as d grows: bisect for the drive
        drive = np.sqrt(low * high)
        low, high = (drive, high) if np.tanh(drive * peak) / drive > wanted else (low, drive)
    return np.tanh(drive * signal) / drive


def limit(mix, ceiling):
    """Circular look-ahead limiter: the gain each sample needs, held over 20 ms either side
    and then averaged over as long, so it never lets a peak through and moves slowly
    enough not to buzz."""
    width = int(0.02 * RATE) | 1  # odd, so the two windows nest exactly
    need = np.minimum(1.0, ceiling / np.maximum(np.max(np.abs(mix), axis=1), 1e-12))
    gain = circular_window(circular_window(need, width, np.minimum), width, np.add)
    return mix * gain[:, None]


def room(mix, rng):
    """A short bright room: circular convolution with 0.6 s of decaying noise."""
    t = np.arange(int(0.6 * RATE)) / RATE
    bins = np.fft.rfft(mix, axis=0)
    out = np.zeros_like(mix)
    for channel in range(2):
        tail = np.array([rng.gauss(0.0, 1.0) for _ in range(len(t))]) * np.exp(-t / 0.16)
        tail[: int(0.012 * RATE)] = 0.0  # a little pre-delay
        response = np.zeros(len(mix))
        response[: len(tail)] = tail / np.sqrt(np.sum(tail**2))
        out[:, channel] = np.fft.irfft(bins[:, channel] * np.fft.rfft(response), n=len(mix))
    return out


def breath():
    """Gain over the loop: down to silence over the last BREATH samples, up again over the
    first RISE, both raised-cosine so neither edge clicks."""
    gain = np.ones(LOOP)
    gain[:RISE] = np.sin(np.linspace(0, np.pi / 2, RISE)) ** 2
    gain[-BREATH:] = np.cos(np.linspace(0, np.pi / 2, BREATH + 1)[1:]) ** 2
    return gain


def tune(lead, sparkle):
    for bar, line in enumerate(MELODY):
        pos = 0.0
        for token in line.split():
            name, beats = token.split(":")
            beats = float(beats)
            if name != "r":
                start = bar * 4 * BEAT + int(pos * BEAT)
                accent = 1.0 if pos == int(pos) else 0.85
                lead.add(start, bell(hz(midi(name)), beats, 0.30 * accent), pan=-0.12)
                if bar >= 8:
                    sparkle.add(start, glockenspiel(hz(midi(name) + 12), 0.07 * accent), pan=0.3)
            pos += beats
        assert abs(pos - 4) < 1e-9, f"bar {bar + 1} holds {pos} beats"


def band(mix, low):
    for start, beats, name in bar_chords():
        tones = CHORD_TONES[name]
        # Pad: the chord in the middle register.
        pitches = [midi(tones[0] + "3"), midi(tones[1] + "3"), midi(tones[2] + "4")]
        pitches = [p + 12 if p < midi("E3") else p for p in pitches]
        end = start + int(beats * BEAT)
        last = end == LOOP
        left, right = pad([hz(p) for p in pitches], beats - (0.25 if last else 0), 0.045)
        mix.add(start, left, pan=-0.8)
        mix.add(start, right, pan=0.8)

        # Bass: root on the beat, fifth on beat three, a pickup before the next chord.
        root = midi(BASS_ROOT[name])
        steps = [(0, root, 1.5, 0.30), (2, root + 7, 1.0, 0.23), (3.5, root + 12, 0.3, 0.16)]
        for beat, note, length, vel in steps:
            if beat < beats:
                low.add(start + int(beat * BEAT), bass(hz(note), min(length, beats - beat), vel))

        # Marimba broken chord in eighths, climbing and falling.
        arp = [midi(t + "4") for t in tones] + [midi(tones[0] + "5")]
        arp = [p - 12 if p > midi("D5") else p for p in arp]
        pattern = [0, 1, 2, 3, 2, 1, 2, 1]
        for i in range(int(beats * 2)):
            vel = 0.10 if i % 2 == 0 else 0.07
            length = 0.3 if last and i == int(beats * 2) - 1 else 0.5
            mix.add(start + i * BEAT // 2, marimba(hz(arp[pattern[i % 8]]), length, vel), pan=0.45)


def drums(mix, kit, rng):
    def human(velocity):
        return velocity * rng.uniform(0.9, 1.05)

    for bar in range(BARS):
        section_end = bar % 8 == 7
        kick = KICK_PUSH if bar % 4 == 3 else KICK
        snare = LAST_BAR if bar == BARS - 1 else FILL if section_end else SNARE
        hats = HATS if bar < 8 else HATS_BUSY
        open_at = 14 if bar % 2 == 1 and not section_end else None
        start = bar * 4 * BEAT
        for step in range(16):
            at = start + step * SIXTEENTH
            if bar == BARS - 1 and step == 15:
                break  # the breath before the loop point
            if kick[step] != "-":
                mix.add(at, kit.kick(human(0.42 if kick[step] == "x" else 0.27)))
            if snare[step] != "-":
                strong = snare[step] == "x"
                mix.add(at, kit.snare(human(0.32 if strong else 0.16)), pan=0.05)
                if strong and step in (4, 12):
                    mix.add(at, kit.clap(human(0.30)), pan=-0.05)
            if step == open_at:
                mix.add(at, kit.hat(human(0.12), open_hat=True), pan=0.35)
            elif hats[step] != "-" and not (open_at is not None and step == open_at + 1):
                mix.add(at, kit.hat(human(0.13 if hats[step] == "x" else 0.08)), pan=0.35)
            if bar >= 8 and SHAKER[step] != "-":
                mix.add(at, kit.shaker(human(0.07)), pan=-0.45)
        if bar in (8, 16):
            mix.add(start, kit.cymbal(0.09), pan=-0.3)

    # The odd rising bubble.
    for bar in range(0, BARS, 2):
        for k in range(3):
            start = bar * 4 * BEAT + int((2.5 + 0.25 * k) * BEAT) + rng.randrange(BEAT // 16)
            mix.add(start, bubble_blip(rng.uniform(700, 1300), 0.05), pan=rng.uniform(-0.7, 0.7))


def main():
    rng = random.Random(7)
    lead = Mix(LOOP)
    sparkle = Mix(LOOP)
    rest = Mix(LOOP)
    low = Mix(LOOP)
    kit = Mix(LOOP)

    tune(lead, sparkle)
    band(rest, low)
    drums(kit, Kit(rng), rng)
    # Rounding the loudest parts' peaks off a little leaves less for the limiter to do.
    voice = saturate(lead.data, 2.0)
    drums_out = saturate(kit.data, 4.0)

    # Dotted-eighth echo on the lead, bouncing between the sides.
    echo = np.zeros_like(lead.data)
    delay = 3 * BEAT // 4
    for k in range(1, 4):
        shifted = np.roll(voice, k * delay, axis=0) * 0.28**k
        echo += shifted[:, ::-1] if k % 2 else shifted
    dry = voice + echo + sparkle.data + rest.data + saturate(low.data, 3.0) + drums_out
    mix = dry + 0.18 * room(voice + sparkle.data + 0.5 * drums_out, rng)

    # Nothing above 15.5 kHz: the encoder would drop it anyway, and the decoded loop could
    # then not follow the rendered one as closely as the checks ask. Done over the whole
    # loop in the frequency domain, so the filter is circular and the seam stays closed.
    bins = np.fft.rfft(mix, axis=0)
    freqs = np.fft.rfftfreq(LOOP, 1 / RATE)
    bins *= (1 / np.sqrt(1 + (freqs / 15500.0) ** 32))[:, None]
    mix = np.fft.irfft(bins, n=LOOP, axis=0)

    mix *= breath()[:, None]
    ceiling = 10 ** (PEAK_DBFS / 20)
    for _ in range(4):  # limiting lowers the RMS a little; settle both together
        mix *= 10 ** (RMS_DBFS / 20) / np.sqrt(np.mean(np.square(mix)))
        mix = limit(mix, ceiling)
    write_wav(sys.argv[1], mix)
    print(f"bgm: {LOOP} samples ({LOOP / RATE:.2f} s), peak {peak_dbfs(mix):.2f} dBFS, "
          f"RMS {rms_dbfs(mix):.2f} dBFS")


if __name__ == "__main__":
    main()
