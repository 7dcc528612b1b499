"""Compares what two builds of the game drew and decoded (media_dump's output directories):
the frames must be the same pixel for pixel, the swim sound the same sample for sample, and
every decoded sample of the music within one step (LSB) of the other build's (its decoders
differ), with none more or fewer. Prints the figures either way.

    /usr/bin/python3 compare_media.py EXPECTED_DIR ACTUAL_DIR

Both decodings must also drop the same encoder delay and padding (gapless decoding, which
keeps the looping music seamless): the music is lined up on its first loud sample before it
is compared, so that a lead or tail one decoder kept is measured and named, not mistaken for
a difference in every sample.
"""

import array
import sys

FRAME_BYTES = 900 * 700 * 3
# The largest difference allowed in a sample of each sound: the swim sound is the file's own
# samples, the music what each build's MP3 decoder makes of the file.
SAMPLE_TOLERANCE = {"swim": 0, "music": 1}
# A sample this loud marks the music's first onset, the same moment in either decoding.
ONSET = 2000
# How far from the onsets' offset the best match may lie, in stereo frames.
SEARCH = 64


def read_samples(path):
    with open(path, "rb") as data:
        return array.array("h", data.read())


def frame_figures(expected, actual):
    """(frames hashed, frames that differ, largest channel difference in the sampled ones,
    pixels that differ in them)."""
    with open(f"{expected}/frame_hashes.txt") as a, open(f"{actual}/frame_hashes.txt") as b:
        hashes_a, hashes_b = a.read().split(), b.read().split()
    if len(hashes_a) != len(hashes_b):
        raise AssertionError(f"{len(hashes_a)} frames against {len(hashes_b)}")
    differing = sum(x != y for x, y in zip(hashes_a, hashes_b))
    largest = pixels = 0
    with open(f"{expected}/frames.rgb", "rb") as a, open(f"{actual}/frames.rgb", "rb") as b:
        while True:
            frame_a, frame_b = a.read(FRAME_BYTES), b.read(FRAME_BYTES)
            if not frame_a and not frame_b:
                break
            if frame_a == frame_b:
                continue
            for at in range(0, min(len(frame_a), len(frame_b)), 3):
                step = max(abs(frame_a[at + i] - frame_b[at + i]) for i in range(3))
                if step:
                    pixels += 1
                    largest = max(largest, step)
    return len(hashes_a), differing, largest, pixels


def sample_figures(a, b, shift=0):
    """(largest difference, samples that differ, samples compared) with b[i + shift]
    against a[i] wherever both exist."""
    start, stop = max(0, -shift), min(len(a), len(b) - shift)
    largest = differing = 0
    for i in range(start, stop):
        step = abs(a[i] - b[i + shift])
        if step:
            differing += 1
            if step > largest:
                largest = step
    return largest, differing, max(0, stop - start)


def onset(samples):
    for i, value in enumerate(samples):
        if abs(value) >= ONSET:
            return i - i % 2
    raise AssertionError(f"no sample reaches {ONSET}")


def music_shift(a, b):
    """The shift (in samples, a whole stereo frame) that lines b up with a: the onsets'
    offset, refined on the second after the onset."""
    rough = onset(b) - onset(a)
    window = range(onset(a), min(len(a), onset(a) + 88200))

    def mismatch(shift):
        return sum(abs(a[i] - b[i + shift]) for i in window if 0 <= i + shift < len(b))

    return min(range(rough - 2 * SEARCH, rough + 2 * SEARCH + 1, 2), key=mismatch)


def main(expected, actual):
    problems = []
    frames, differing, largest, pixels = frame_figures(expected, actual)
    print(f"frames: {frames} compared, {differing} differ; sampled frames: {pixels} pixels "
          f"differ, by up to {largest}")
    if differing:
        problems.append(f"{differing} of {frames} frames differ")

    for name in ("swim", "music"):
        a, b = read_samples(f"{expected}/{name}.pcm"), read_samples(f"{actual}/{name}.pcm")
        shift = music_shift(a, b) if name == "music" else 0
        largest, differing, compared = sample_figures(a, b, shift)
        lead = shift // 2
        tail = (len(b) - len(a)) // 2 - lead
        print(f"{name}: {len(a) // 2} against {len(b) // 2} stereo frames; lined up, the "
              f"second has {lead} more at the start and {tail} more at the end; of "
              f"{compared} samples compared {differing} differ, by up to {largest}")
        if largest > SAMPLE_TOLERANCE[name]:
            problems.append(f"{name} differs by up to {largest}")
        if lead or tail:
            problems.append(f"{name}: {lead} frames more at the start, {tail} at the end")
    for problem in problems:
        print("DIFFERENT:", problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
