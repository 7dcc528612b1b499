#!/usr/bin/python3
"""Renders swim.wav: the kick of a fin and a little burst of rising bubbles.

Usage: make_swim.py OUT.wav
"""
import random
import sys

import numpy as np

from wavio import RATE, peak_dbfs, write_wav

LENGTH_S = 0.30
# Eight swims can sound at once, one a buffer apart, over the music's loudest sample;
# check_sdl_headroom mixes the worst of that through SDL2_mixer and it stays about 1 dB
# under full scale at this level.
PEAK_DBFS = -11.5


def bubble(t, start, f0, rise, tau, amp):
    """A bubble rings at a pitch that climbs as it shrinks towards the surface."""
    local = t - start
    on = local >= 0
    local = np.where(on, local, 0.0)
    phase = 2 * np.pi * f0 * (local + rise * local * local / 2)
    env = (1 - np.exp(-local / 0.002)) * np.exp(-local / tau)
    return np.where(on, amp * env * np.sin(phase), 0.0)


def main():
    n = int(LENGTH_S * RATE)
    t = np.arange(n) / RATE

    # The push of water: a soft low thump that drops in pitch.
    # Its pitch glides from 150 Hz down to 90 Hz: f(t) = 90 + 60 exp(-t / 0.04).
    thump_phase = 2 * np.pi * (90 * t + 60 * 0.04 * (1 - np.exp(-t / 0.04)))
    thump = 0.55 * np.exp(-t / 0.035) * (1 - np.exp(-t / 0.003)) * np.sin(thump_phase)

    # A swish of band-limited noise (fixed seed: same file every run).
    rng = random.Random(20240611)
    noise = np.array([rng.gauss(0.0, 1.0) for _ in range(n)])
    low = np.convolve(noise, np.ones(8) / 8, mode="same")
    low = np.convolve(low, np.ones(8) / 8, mode="same")
    band = low - np.convolve(low, np.ones(40) / 40, mode="same")
    swish = 0.35 * band * (1 - np.exp(-t / 0.012)) * np.exp(-t / 0.06)

    bubbles = (
        bubble(t, 0.010, 480, 38.0, 0.030, 0.50)
        + bubble(t, 0.055, 700, 34.0, 0.026, 0.42)
        + bubble(t, 0.095, 600, 40.0, 0.028, 0.36)
        + bubble(t, 0.140, 900, 30.0, 0.022, 0.28)
        + bubble(t, 0.175, 1100, 28.0, 0.020, 0.18)
    )

    sound = thump + swish + bubbles
    # Fade both ends to silence so the first and last samples never click.
    fade_in = int(0.002 * RATE)
    fade_out = int(0.040 * RATE)
    sound[:fade_in] *= np.sin(np.linspace(0, np.pi / 2, fade_in)) ** 2
    sound[-fade_out:] *= np.cos(np.linspace(0, np.pi / 2, fade_out)) ** 2
    sound[0] = sound[-1] = 0.0

    sound *= 10 ** (PEAK_DBFS / 20) / np.max(np.abs(sound))
    write_wav(sys.argv[1], sound)
    print(f"swim.wav: {n / RATE:.3f} s, peak {peak_dbfs(sound):.2f} dBFS")


if __name__ == "__main__":
    main()
