#!/usr/bin/python3
"""Checks the two sound files after they are made; exits non-zero if one is off.

Usage: check_audio.py RENDERED_BGM.wav BGM.mp3 SWIM.wav

The MP3 is decoded with the mpg123 program, which uses the same libmpg123 as the
game's SDL2_mixer and, like it, trims the encoder delay and padding recorded in the
LAME tag. The decoded loop must have exactly the rendered number of samples, match
the rendered waveform, and step from its last sample to its first no more than it
steps between neighbouring samples elsewhere.
"""
import os
import subprocess
import sys

import numpy as np

from wavio import RATE, dbfs, peak_dbfs, read_wav, rms_dbfs

problems = []


def expect(ok, message):
    if not ok:
        problems.append(message)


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

    print(f"bgm.mp3: {seconds:.3f} s, {len(decoded)} decoded / {len(rendered)} rendered samples, "
          f"{size} bytes, peak {peak_dbfs(decoded):.2f} dBFS, RMS {rms_dbfs(decoded):.2f} dBFS")
    print(f"  seam step {seam.max():.5f} (99th percentile step {typical.min():.5f}), "
          f"SNR vs rendered {snr:.1f} dB overall, {edge_snr:.1f} dB in the first and last 0.1 s")
    print(f"swim.wav: {len(swim) / swim_rate:.3f} s, peak {peak_dbfs(swim):.2f} dBFS, "
          f"RMS {rms_dbfs(swim):.2f} dBFS, ends {abs(swim[0]).max():.5f} / {abs(swim[-1]).max():.5f}")

    expect(len(decoded) == len(rendered), "decoded length differs from the rendered loop")
    expect(30 <= seconds <= 90, "music is not 30..90 s long")
    expect(size <= 2 * 1024 * 1024, "bgm.mp3 is over 2 MB")
    expect(peak_dbfs(decoded) <= -1.0, "bgm.mp3 peaks above -1 dBFS")
    expect(np.all(seam <= typical), "the loop seam jumps more than the music ever does")
    expect(snr > 30 and edge_snr > 30, "decoded music strays from the rendered waveform")
    expect(swim_rate == RATE and len(swim) / swim_rate <= 0.35, "swim.wav too long or wrong rate")
    expect(peak_dbfs(swim) <= -1.0, "swim.wav peaks above -1 dBFS")
    expect(np.abs(swim[0]).max() < 1e-3 and np.abs(swim[-1]).max() < 1e-3, "swim.wav clicks at an end")
    expect(rms_dbfs(decoded) < rms_dbfs(swim) - 3.0, "music is not clearly quieter than swim.wav")

    for p in problems:
        print("FAIL:", p, file=sys.stderr)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
