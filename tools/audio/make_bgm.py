#!/usr/bin/python3
"""Renders the background loop: a cheerful tune in F major at 100 beats a minute.

Usage: make_bgm.py OUT.wav

The loop is rendered into a cyclic buffer: any note still ringing at the end wraps
round into the start, and the echo and the tone filter work circularly too, so the
last sample leads straight into the first and the game can repeat it forever.
"""
import random
import sys

import numpy as np

from wavio import RATE, peak_dbfs, rms_dbfs, write_wav

BPM = 100
BEAT = RATE * 60 // BPM  # 26460 samples: a whole number, so bars line up exactly
BARS = 24
LOOP = BARS * 4 * BEAT
RMS_DBFS = -24.0  # well under the swim sound, which has to cut through
MAX_PEAK_DBFS = -4.0  # leaves room for the MP3 encoder's overshoot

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
E5:1 G5:1 C5:1 E5:.5 G5:.5
""".strip().splitlines()


class Mix:
    """A stereo cyclic buffer: add() wraps whatever runs past the end to the start."""

    def __init__(self, length):
        self.data = np.zeros((length, 2))

    def add(self, start, mono, pan=0.0):
        """pan -1 is hard left, +1 hard right (constant power)."""
        angle = (pan + 1) * np.pi / 4
        n = len(self.data)
        idx = (start + np.arange(len(mono))) % n
        np.add.at(self.data[:, 0], idx, mono * np.cos(angle))
        np.add.at(self.data[:, 1], idx, mono * np.sin(angle))


def marimba(freq, beats, velocity):
    """Wooden bar: a bright strike whose overtones (at 3.9x and 10x) die first."""
    n = int(1.6 * RATE)
    t = np.arange(n) / RATE
    held = beats * BEAT / RATE
    damp = np.where(t < held, 1.0, np.exp(-(t - held) / 0.12))
    tone = (
        np.sin(2 * np.pi * freq * t) * np.exp(-t / 0.45)
        + 0.30 * np.sin(2 * np.pi * 3.93 * freq * t) * np.exp(-t / 0.07)
        + 0.06 * np.sin(2 * np.pi * 10.6 * freq * t) * np.exp(-t / 0.02)
    )
    attack = 1 - np.exp(-t / 0.0015)
    return velocity * tone * attack * damp


def bell(freq, beats, velocity):
    """Soft vibraphone-like lead with a slow watery tremolo."""
    n = int((beats * 60 / BPM + 1.2) * RATE)
    t = np.arange(n) / RATE
    held = beats * BEAT / RATE
    damp = np.where(t < held, 1.0, np.exp(-(t - held) / 0.18))
    tone = (
        np.sin(2 * np.pi * freq * t)
        + 0.25 * np.sin(2 * np.pi * 2 * freq * t) * np.exp(-t / 0.4)
        + 0.12 * np.sin(2 * np.pi * 4.0 * freq * t) * np.exp(-t / 0.15)
    )
    tremolo = 1 - 0.18 * (0.5 - 0.5 * np.cos(2 * np.pi * 5.0 * t))
    env = (1 - np.exp(-t / 0.004)) * np.exp(-t / 1.4)
    return velocity * tone * tremolo * env * damp


def bass(freq, beats, velocity):
    """Round plucked bass."""
    n = int((beats * 60 / BPM + 0.3) * RATE)
    t = np.arange(n) / RATE
    held = beats * BEAT / RATE
    damp = np.where(t < held, 1.0, np.exp(-(t - held) / 0.05))
    tone = (
        np.sin(2 * np.pi * freq * t)
        + 0.35 * np.sin(2 * np.pi * 2 * freq * t) * np.exp(-t / 0.25)
        + 0.10 * np.sin(2 * np.pi * 3 * freq * t) * np.exp(-t / 0.12)
    )
    env = (1 - np.exp(-t / 0.006)) * np.exp(-t / 0.9)
    return velocity * tone * env * damp


def pad(freqs, beats, velocity):
    """Two slightly detuned sines a note, one per side, swelling slowly: the sea."""
    n = int((beats * 60 / BPM + 0.8) * RATE)
    t = np.arange(n) / RATE
    held = beats * BEAT / RATE
    env = (1 - np.exp(-t / 0.35)) * np.where(t < held, 1.0, np.exp(-(t - held) / 0.25))
    left = sum(np.sin(2 * np.pi * f * 0.997 * t) for f in freqs)
    right = sum(np.sin(2 * np.pi * f * 1.003 * t + 1.0) for f in freqs)
    return velocity * env * left, velocity * env * right


def bubble_blip(freq, velocity):
    n = int(0.09 * RATE)
    t = np.arange(n) / RATE
    phase = 2 * np.pi * freq * (t + 25 * t * t / 2)
    return velocity * np.sin(phase) * (1 - np.exp(-t / 0.002)) * np.exp(-t / 0.025)


def shaker(velocity, rng):
    n = int(0.06 * RATE)
    noise = np.array([rng.uniform(-1, 1) for _ in range(n)])
    bright = np.diff(noise, prepend=0.0)
    t = np.arange(n) / RATE
    return velocity * bright * (1 - np.exp(-t / 0.003)) * np.exp(-t / 0.018)


def bar_chords():
    """Yields (start sample, length in beats, chord name) for each chord."""
    for bar, symbol in enumerate(CHORDS):
        parts = symbol.split("|")
        beats = 4 / len(parts)
        for i, name in enumerate(parts):
            yield bar * 4 * BEAT + int(i * beats * BEAT), beats, name


def main():
    rng = random.Random(7)
    lead = Mix(LOOP)
    band = Mix(LOOP)

    # Lead tune.
    for bar, line in enumerate(MELODY):
        pos = 0.0
        for token in line.split():
            name, beats = token.split(":")
            beats = float(beats)
            if name != "r":
                start = bar * 4 * BEAT + int(pos * BEAT)
                accent = 1.0 if pos == int(pos) else 0.85
                lead.add(start, bell(hz(midi(name)), beats, 0.30 * accent), pan=-0.25)
            pos += beats
        assert abs(pos - 4) < 1e-9, f"bar {bar + 1} holds {pos} beats"

    for start, beats, name in bar_chords():
        tones = CHORD_TONES[name]
        # Pad: the chord in the middle register.
        pitches = [midi(tones[0] + "3"), midi(tones[1] + "3"), midi(tones[2] + "4")]
        pitches = [p + 12 if p < midi("E3") else p for p in pitches]
        left, right = pad([hz(p) for p in pitches], beats, 0.045)
        band.add(start, left, pan=-0.8)
        band.add(start, right, pan=0.8)

        # Bass: root on the beat, fifth on beat three, a pickup before the next chord.
        root = midi(BASS_ROOT[name])
        steps = [(0, root, 1.5, 0.32), (2, root + 7, 1.0, 0.24), (3.5, root + 12, 0.5, 0.16)]
        for beat, note, length, vel in steps:
            if beat < beats:
                band.add(start + int(beat * BEAT), bass(hz(note), min(length, beats - beat), vel))

        # Marimba broken chord in eighths, climbing and falling.
        arp = [midi(t + "4") for t in tones] + [midi(tones[0] + "5")]
        arp = [p - 12 if p > midi("D5") else p for p in arp]
        pattern = [0, 1, 2, 3, 2, 1, 2, 1]
        for i in range(int(beats * 2)):
            vel = 0.11 if i % 2 == 0 else 0.075
            band.add(start + i * BEAT // 2, marimba(hz(arp[pattern[i % 8]]), 0.5, vel), pan=0.45)

    # Light shaker on the off-beats and the odd rising bubble.
    for eighth in range(BARS * 8):
        vel = 0.08 if eighth % 2 else 0.04
        band.add(eighth * BEAT // 2, shaker(vel, rng), pan=0.2)
    for bar in range(0, BARS, 2):
        for k in range(3):
            start = bar * 4 * BEAT + int((2.5 + 0.25 * k) * BEAT) + rng.randrange(BEAT // 16)
            band.add(start, bubble_blip(rng.uniform(700, 1300), 0.06), pan=rng.uniform(-0.7, 0.7))

    # Dotted-eighth echo on the lead, bouncing between the sides.
    echo = np.zeros_like(lead.data)
    delay = 3 * BEAT // 4
    for k in range(1, 5):
        shifted = np.roll(lead.data, k * delay, axis=0) * 0.33**k
        echo += shifted[:, ::-1] if k % 2 else shifted
    mix = lead.data + echo + band.data

    # Soften the top end, as if heard through water. Done in the frequency domain
    # over the whole loop, so the filter is circular and the seam stays closed.
    bins = np.fft.rfft(mix, axis=0)
    freqs = np.fft.rfftfreq(LOOP, 1 / RATE)
    bins *= (1 / np.sqrt(1 + (freqs / 5500.0) ** 4))[:, None]
    mix = np.fft.irfft(bins, n=LOOP, axis=0)

    mix *= 10 ** (RMS_DBFS / 20) / np.sqrt(np.mean(np.square(mix)))
    if peak_dbfs(mix) > MAX_PEAK_DBFS:
        sys.exit(f"bgm peaks at {peak_dbfs(mix):.2f} dBFS: too loud for its RMS target")
    write_wav(sys.argv[1], mix)
    print(f"bgm: {LOOP} samples ({LOOP / RATE:.2f} s), peak {peak_dbfs(mix):.2f} dBFS, "
          f"RMS {rms_dbfs(mix):.2f} dBFS")


if __name__ == "__main__":
    main()
