#!/usr/bin/python3
"""Checks the two sound files after they are made; exits non-zero if one is off.

Usage: check_audio.py RENDERED_BGM.wav BGM.mp3 SWIM.wav

The MP3 is decoded with the mpg123 program, which uses the same libmpg123 as the
game's SDL2_mixer and, like it, trims the encoder delay and padding recorded in the
LAME tag. The decoded loop must have exactly the rendered number of samples, follow
the rendered waveform, keep every third of an octave of the band the music uses at
the rendered level, and step from its last sample to its first no more than it
steps between neighbouring samples elsewhere. Its first sample, where every round
starts the music, must be near silence and the sound must grow from there without a
click. It must be loud enough and bright enough: a level, energy above 4 kHz, and
hi-hat ticks that are heard, with room left for the swim sounds on top.
"""
import os
import subprocess
import sys

import numpy as np

from make_bgm import BEAT
from wavio import RATE, dbfs, peak_dbfs, read_wav, rms_dbfs

problems = []


def expect(ok, message):
    if not ok:
        problems.append(message)


def above(signal, low):
    """The signal with everything below `low` Hz taken out (over the whole loop)."""
    bins = np.fft.rfft(signal, axis=0)
    bins[np.fft.rfftfreq(len(signal), 1 / RATE) < low] = 0
    return np.fft.irfft(bins, n=len(signal), axis=0)


# The band the music uses: the render keeps nothing above 15.5 kHz, and 99.9 % of its
# energy lies below 14.3 kHz (the hi-hats' and the shaker's top). The coder must keep all
# of it: each third of an octave centred from 50 Hz to 12.7 kHz within 1 dB of the render.
KEPT_BANDS_HZ = [1000 * 2 ** (k / 3) for k in range(-13, 12)]
KEPT_WITHIN_DB = 1.0


def band_gains_db(rendered, decoded):
    """How much louder (dB) the decoded music is than the rendered, band by band."""
    freqs = np.fft.rfftfreq(len(rendered), 1 / RATE)
    ours = np.abs(np.fft.rfft(rendered.mean(axis=1))) ** 2
    theirs = np.abs(np.fft.rfft(decoded.mean(axis=1))) ** 2
    gains = []
    for centre in KEPT_BANDS_HZ:
        band = (freqs >= centre * 2 ** (-1 / 6)) & (freqs < centre * 2 ** (1 / 6))
        gains.append(10 * np.log10(theirs[band].sum() / ours[band].sum()))
    return gains


def hat_ticks_dbfs(music):
    """How loud the ticks on the eighth notes are: above 6 kHz, where the drums' metal and
    hiss are nearly all there is, the loudest 10 ms within 30 ms of each eighth (median)."""
    high = above(music, 6000.0)
    window = RATE // 100
    ticks = []
    for start in range(0, len(high) - 3 * window, BEAT // 2):
        blocks = high[start : start + 3 * window].reshape(3, window, -1)
        ticks.append(np.sqrt(np.mean(blocks**2, axis=(1, 2))).max())
    return dbfs(float(np.median(ticks)))


def loudest_dbfs(signal, seconds=0.05):
    """The largest RMS over any `seconds` of the signal, in steps of 1 ms."""
    width = int(seconds * RATE)
    power = np.concatenate([[0.0], np.cumsum(np.mean(signal**2, axis=1))])
    starts = np.arange(0, len(signal) - width, RATE // 1000)
    return dbfs(float(np.sqrt(np.max(power[starts + width] - power[starts]) / width)))


def opening(music):
    """The first sample and the peaks of the first five milliseconds, one per ms."""
    ms = RATE // 1000
    return abs(music[0]).max(), [np.abs(music[i * ms : (i + 1) * ms]).max() for i in range(5)]


def main():
    rendered_path, mp3_path, swim_path = sys.argv[1:4]
    rendered, _, _ = read_wav(rendered_path)
    raw = subprocess.run(["mpg123", "-q", "-s", mp3_path], check=True, stdout=subprocess.PIPE).stdout
    decoded = np.frombuffer(raw, dtype="<i2").astype(np.float64).reshape(-1, 2) / 32768.0
    swim, swim_rate, _ = read_wav(swim_path)

    size = os.path.getsize(mp3_path)
    seconds = len(decoded) / RATE
    steps = np.abs(np.diff(decoded, axis=0))
    seam = np.abs(decoded[0] - decoded[-1])
    typical = np.percentile(steps, 99, axis=0)
    error = decoded[: len(rendered)] - rendered[: len(decoded)]
    snr = dbfs(float(np.sqrt(np.mean(rendered**2)))) - dbfs(float(np.sqrt(np.mean(error**2))))
    edge = 4410
    ends = np.concatenate([error[:edge], error[-edge:]])
    edge_snr = rms_dbfs(np.concatenate([rendered[:edge], rendered[-edge:]])) - rms_dbfs(ends)

    gains = band_gains_db(rendered, decoded) if len(decoded) == len(rendered) else [np.inf]
    high = rms_dbfs(above(decoded, 4000.0))
    ticks = hat_ticks_dbfs(decoded)
    first, rise = opening(decoded)
    first_steps = np.abs(np.diff(decoded[: RATE // 200 + 1], axis=0))
    swim_loudest = loudest_dbfs(swim)

    print(f"bgm.mp3: {seconds:.3f} s, {len(decoded)} decoded / {len(rendered)} rendered samples, "
          f"{size} bytes, peak {peak_dbfs(decoded):.2f} dBFS, RMS {rms_dbfs(decoded):.2f} dBFS")
    print(f"  above 4 kHz {high:.1f} dBFS, hi-hat ticks {ticks:.1f} dBFS, first sample "
          f"{dbfs(first):.1f} dBFS, first 5 ms rising through "
          + " ".join(f"{dbfs(level):.0f}" for level in rise) + " dBFS")
    print(f"  seam step {seam.max():.5f} (99th percentile step {typical.min():.5f}), "
          f"SNR vs rendered {snr:.1f} dB overall, {edge_snr:.1f} dB in the first and last 0.1 s")
    print(f"  bands 50 Hz to 12.7 kHz within {min(gains):+.2f} .. {max(gains):+.2f} dB of the "
          "rendered")
    print(f"swim.wav: {len(swim) / swim_rate:.3f} s, peak {peak_dbfs(swim):.2f} dBFS, "
          f"RMS {rms_dbfs(swim):.2f} dBFS, loudest 50 ms {swim_loudest:.2f} dBFS, "
          f"ends {abs(swim[0]).max():.5f} / {abs(swim[-1]).max():.5f}")

    expect(len(decoded) == len(rendered), "decoded length differs from the rendered loop")
    expect(30 <= seconds <= 90, "music is not 30..90 s long")
    expect(size <= 2 * 1024 * 1024, "bgm.mp3 is over 2 MB")
    expect(peak_dbfs(decoded) <= -3.0, "bgm.mp3 peaks above -3 dBFS")
    expect(-18.0 <= rms_dbfs(decoded) <= -16.0, "music RMS is not -18..-16 dBFS")
    expect(high >= -40.0, "music has almost nothing above 4 kHz")
    expect(ticks >= -40.0, "the hi-hat ticks are too quiet to hear")
    expect(dbfs(first) <= -60.0, "the music does not start near silence: rounds start with a tick")
    expect(all(b >= a * 10 ** (-1 / 20) for a, b in zip(rise, rise[1:])),
           "the first 5 ms of the music do not rise")
    expect(np.all(first_steps <= typical), "the first 5 ms of the music jump")
    expect(np.all(seam <= typical), "the loop seam jumps more than the music ever does")
    # A perceptual coder at 96 kb/s leaves noise it shapes under the music (some 19 dB under
    # it overall): the waveform need only follow the render (its length is checked above),
    # which a glitch, or ends coded apart from the rest, does not.
    expect(snr > 15 and edge_snr > 15, "decoded music strays from the rendered waveform")
    expect(max(abs(gain) for gain in gains) <= KEPT_WITHIN_DB,
           "the coder loses part of the band the music uses")
    expect(swim_rate == RATE and len(swim) / swim_rate <= 0.35, "swim.wav too long or wrong rate")
    expect(peak_dbfs(swim) <= -6.0, "swim.wav peaks above -6 dBFS")
    expect(np.abs(swim[0]).max() < 1e-3 and np.abs(swim[-1]).max() < 1e-3, "swim.wav clicks at an end")
    # Eight swims over the music must fit under full scale (check_sdl_headroom), which keeps
    # the swim under the music's RMS; its loudest moment must not sink far below it.
    expect(swim_loudest >= rms_dbfs(decoded) - 6.0, "swim.wav is lost under the music")

    for p in problems:
        print("FAIL:", p, file=sys.stderr)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
