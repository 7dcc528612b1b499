"""What the game played, held against the sounds it should have played.

Sound here is what SDL's disk driver writes for this game (its format is xsession's), as an
array of samples, two per frame, interleaved. The music's reference is the same, made by the
tests' music_start helper through SDL_mixer itself; the swim sound is read from its WAV file.
A round's sound is taken in as it is written (RoundSound), each new stretch worked on once;
each check returns a list of problems, empty when the sound is right.

Needs Debian's python3-numpy.
"""

import wave

import numpy

from xsession import AUDIO_CHANNELS as CHANNELS
from xsession import AUDIO_RATE as RATE
from xsession import AUDIO_SAMPLE_BYTES

# Above what the mixer's format conversions change in a sample, below any sound worth the name.
QUIET = 64
# How much of the swim sound each kick is held against: enough to tell it from anything else.
SWIM_HELD_SECONDS = 0.1
# How far, in frames, the swim sound's start may sit from where its first loud sample says.
SWIM_LAG_FRAMES = 8
# How long after its SPACE a kick's sound is listened for: far more than the game takes.
KICK_HEARD_SECONDS = 1.0

_SAMPLE = numpy.dtype(f"<i{AUDIO_SAMPLE_BYTES}")


def samples_in(byte_count):
    """How many samples `byte_count` bytes of sound hold."""
    return byte_count // AUDIO_SAMPLE_BYTES


def bytes_in(sample_count):
    """How many bytes `sample_count` samples take."""
    return sample_count * AUDIO_SAMPLE_BYTES


def samples(data):
    """The samples of raw sound in the disk driver's format."""
    return numpy.frombuffer(data, _SAMPLE, samples_in(len(data))).astype(numpy.int32)


def read_wav(path):
    """The sound of a 16-bit WAV file at the mixer's rate, as stereo samples (a mono file's
    one channel on both sides, as the mixer plays it)."""
    with wave.open(path) as wav:
        if wav.getsampwidth() != 2 or wav.getframerate() != RATE or wav.getnchannels() > 2:
            raise ValueError(f"{path}: expected 16-bit sound at {RATE} Hz in one or two channels")
        mono = wav.getnchannels() == 1
        sound = samples(wav.readframes(wav.getnframes()))
    return numpy.repeat(sound, CHANNELS) if mono else sound


def first_sound(sound, start=0, end=None, quiet=0):
    """The index of the first frame's first sample in [start, end) with a sample louder than
    `quiet`, or None."""
    start -= start % CHANNELS
    loud = numpy.flatnonzero(numpy.abs(sound[start:end]) > quiet)
    if not len(loud):
        return None
    at = start + int(loud[0])
    return at - at % CHANNELS


def similarity(a, b):
    """How alike two equally long stretches of sound are: 1 for the same shape at any level,
    about 0 for unrelated sounds or silence."""
    a = numpy.asarray(a, numpy.float64)
    b = numpy.asarray(b, numpy.float64)
    power = float(numpy.dot(a, a)) * float(numpy.dot(b, b))
    return float(numpy.dot(a, b)) / power**0.5 if power else 0.0


def seconds(count):
    return count / (RATE * CHANNELS)


class _Growing:
    """An array appended to in place, in amortised constant time a sample."""

    def __init__(self):
        self._data = numpy.zeros(1 << 16, numpy.int32)
        self.size = 0

    def extend(self, more):
        end = self.size + len(more)
        if end > len(self._data):
            grown = numpy.zeros(max(end, 2 * len(self._data)), numpy.int32)
            grown[: self.size] = self._data[: self.size]
            self._data = grown
        self._data[self.size : end] = more
        self.size = end

    def view(self):
        return self._data[: self.size]


class RoundSound:
    """The sound of a round from the moment it was started, taken in as the game writes it,
    with the music playing from its start through all of it: `played`, and `left`, what is
    left once the music is taken away. Each stretch given to add() is worked on once."""

    def __init__(self, music):
        self.music = music
        self._music_start = first_sound(music)
        self._played = _Growing()
        self._left = _Growing()
        # Where the round's first sound is, and how far the music's reference is shifted
        # against the round: unknown until the round's first sound has been written.
        self.first = None
        self.shift = None
        self.outran_music = False
        self._scanned = {}

    @property
    def played(self):
        return self._played.view()

    @property
    def left(self):
        return self._left.view()

    def __len__(self):
        return self._played.size

    def add(self, data):
        """Takes in the next stretch of sound, as raw bytes."""
        new = samples(data)
        begin = len(self)
        self._played.extend(new)
        if self.first is None:
            at = first_sound(new)
            if at is None:
                self._left.extend(new)
                return
            self.first = begin + at
            self.shift = self.first - self._music_start
        end = len(self)
        reference = numpy.zeros(end - begin, numpy.int32)
        lo, hi = max(begin - self.shift, 0), min(end - self.shift, len(self.music))
        if hi > lo:
            reference[lo + self.shift - begin : hi + self.shift - begin] = self.music[lo:hi]
        if end - self.shift > len(self.music):
            self.outran_music = True
        self._left.extend(new - reference)

    def heard_after(self, at):
        """The index of the first frame from index `at` on in which something besides the
        music sounds, or None; each call looks only at what came since the last one for the
        same `at`."""
        scanned = self._scanned.get(at, at)
        found = first_sound(self.left, scanned, None, QUIET)
        self._scanned[at] = len(self) if found is None else found
        return found


def music_heard(sound, length):
    """True once `sound` (a RoundSound) holds `length` seconds after its first sound."""
    return sound.first is not None and len(sound) >= sound.first + int(length * RATE) * CHANNELS


def music_start_problems(sound, length):
    """`sound` (a RoundSound) holds at least `length` seconds after its first sound. Those
    seconds must be the first `length` seconds of the music."""
    if sound.first is None:
        return ["no sound after the round start"]
    begin = first_sound(sound.music)
    count = int(length * RATE) * CHANNELS
    alike = similarity(sound.played[sound.first : sound.first + count],
                       sound.music[begin : begin + count])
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


def _held_part(swim):
    return swim[: int(SWIM_HELD_SECONDS * RATE) * CHANNELS]


def kick_judgeable(sound, swim, kick):
    """True once `sound` (a RoundSound) holds enough after the SPACE at index `kick` to judge
    that kick's sound: the swim sound's held part wherever it may start, or, heard or not,
    KICK_HEARD_SECONDS."""
    if len(sound) >= kick + int(KICK_HEARD_SECONDS * RATE) * CHANNELS:
        return True
    heard = sound.heard_after(kick)
    if heard is None:
        return False
    start = heard - first_sound(swim, quiet=QUIET) + SWIM_LAG_FRAMES * CHANNELS
    return len(sound) >= start + len(_held_part(swim))


def kick_problems(sound, swim, kicks):
    """`sound` is a RoundSound; `kicks` are the indices in it at which SPACE was pressed.
    The music taken away, what is left must be silence up to the first kick, and then each
    kick's swim sound, starting after its SPACE and before the next one."""
    if sound.first is None:
        return ["no sound after the round start"]
    if sound.outran_music:
        return ["the music's reference is too short for this round"]
    left = sound.left.copy()
    problems = []
    stray = first_sound(left, 0, kicks[0], QUIET)
    if stray is not None:
        problems.append(
            f"a sound besides the music {seconds(stray):.3f} s into the round, before any kick"
        )
    onset = first_sound(swim, quiet=QUIET)
    held = _held_part(swim)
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
        stop = min(start + len(swim), len(left))
        left[start:stop] -= swim[: stop - start]
    return problems
