"""What the game played, held against the sounds it should have played.

Sound here is what SDL's disk driver writes for this game: 16-bit signed stereo at 44.1 kHz,
interleaved, as an array of samples (two per frame). The music's reference is the same, made
by the tests' music_start helper through SDL_mixer itself; the swim sound is read from its
WAV file. Each check returns a list of problems, empty when the sound is right.
"""

import array
import math
import sys
import wave

RATE = 44100
CHANNELS = 2
# Above what the mixer's format conversions change in a sample, below any sound worth the name.
QUIET = 64
# How much of the swim sound each kick is held against: enough to tell it from anything else.
SWIM_HELD_SECONDS = 0.1
# How far, in frames, the swim sound's start may sit from where its first loud sample says.
SWIM_LAG_FRAMES = 8


def samples_in(byte_count):
    """How many samples `byte_count` bytes of sound hold."""
    return byte_count // 2


def samples(data):
    """The samples of raw 16-bit little-endian sound."""
    out = array.array("h")
    out.frombytes(data[: len(data) - len(data) % 2])
    if sys.byteorder == "big":
        out.byteswap()
    return out


def read_wav(path):
    """The sound of a 16-bit WAV file at the mixer's rate, as stereo samples (a mono file's
    one channel on both sides, as the mixer plays it)."""
    with wave.open(path) as wav:
        if wav.getsampwidth() != 2 or wav.getframerate() != RATE or wav.getnchannels() > 2:
            raise ValueError(f"{path}: expected 16-bit sound at {RATE} Hz in one or two channels")
        mono = wav.getnchannels() == 1
        sound = samples(wav.readframes(wav.getnframes()))
    if not mono:
        return sound
    stereo = array.array("h", bytes(2 * CHANNELS * len(sound)))
    stereo[0::2] = sound
    stereo[1::2] = sound
    return stereo


def first_sound(sound, start=0, end=None, quiet=0):
    """The index of the first frame's first sample in [start, end) with a sample louder than
    `quiet`, or None."""
    end = len(sound) if end is None else min(end, len(sound))
    start -= start % CHANNELS
    for at in range(start, end):
        if abs(sound[at]) > quiet:
            return at - at % CHANNELS
    return None


def similarity(a, b):
    """How alike two equally long stretches of sound are: 1 for the same shape at any level,
    about 0 for unrelated sounds or silence."""
    dot = sum(x * y for x, y in zip(a, b))
    power = sum(x * x for x in a) * sum(y * y for y in b)
    return dot / math.sqrt(power) if power else 0.0


def seconds(count):
    return count / (RATE * CHANNELS)


def music_start_problems(played, music, length):
    """`played` begins at the moment a round was started and holds at least `length` seconds
    after its first sound. Those seconds must be the first `length` seconds of the music."""
    at = first_sound(played)
    if at is None:
        return ["no sound after the round start"]
    begin = first_sound(music)
    count = int(length * RATE) * CHANNELS
    alike = similarity(played[at : at + count], music[begin : begin + count])
    if alike < 0.99:
        return [
            f"the first {length:g} s of sound are not the start of the music "
            f"(similarity {alike:.3f})"
        ]
    return []


def best_fit(sound, template, near):
    """The (similarity, index) of the frame within SWIM_LAG_FRAMES of index `near` where the
    template fits `sound` best."""
    lag = SWIM_LAG_FRAMES * CHANNELS
    fits = [
        (similarity(sound[at : at + len(template)], template), at)
        for at in range(max(near - lag, 0), near + lag + 1, CHANNELS)
        if at + len(template) <= len(sound)
    ]
    return max(fits) if fits else (0.0, near)


def kick_problems(played, music, swim, kicks):
    """`played` begins at the moment a round was started, with the music playing from its
    start through all of it; `kicks` are the indices in it at which SPACE was pressed. The
    music taken away, what is left must be silence up to the first kick, and then each
    kick's swim sound, starting after its SPACE and before the next one."""
    at = first_sound(played)
    if at is None:
        return ["no sound after the round start"]
    shift = at - first_sound(music)
    if len(played) - shift > len(music):
        return ["the music's reference is too short for this round"]
    left = array.array("l", played)
    for i in range(max(shift, 0), len(played)):
        left[i] -= music[i - shift]

    problems = []
    stray = first_sound(left, 0, kicks[0], QUIET)
    if stray is not None:
        problems.append(
            f"a sound besides the music {seconds(stray):.3f} s into the round, before any kick"
        )
    onset = first_sound(swim, quiet=QUIET)
    held = swim[: int(SWIM_HELD_SECONDS * RATE) * CHANNELS]
    for number, kick in enumerate(kicks, 1):
        end = kicks[number] if number < len(kicks) else len(left)
        heard = first_sound(left, kick, end, QUIET)
        if heard is None:
            problems.append(f"kick {number}: nothing but the music after its SPACE")
            continue
        alike, start = best_fit(left, held, heard - onset)
        if alike < 0.95:
            problems.append(
                f"kick {number}: the sound {seconds(heard - kick):.3f} s after its SPACE is not "
                f"the swim sound (similarity {alike:.3f})"
            )
            continue
        # Taken away too, so that its tail cannot pass for the next kick's sound.
        for i in range(start, min(start + len(swim), len(left))):
            left[i] -= swim[i - start]
    return problems
