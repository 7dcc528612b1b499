"""What the game played, held against the sounds it should have played.

Sound here is what SDL's disk driver writes for this game (its format is xsession's), as an
array of samples, two per frame, interleaved. The music's reference is the same, made by the
tests' music_start helper through SDL_mixer itself; the swim sound is read from its WAV file.
A round's sound is taken in as it is written (RoundSound), each new stretch worked on once,
and judged whole once the round has ended (round_problems): while a round is in play the
sound the game writes runs ahead of its pictures or behind them by however much the machine
lets its two threads drift, so nothing here asks where in the pictures a sound came. Each check
returns a list of problems, empty when the sound is right.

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
# The least of the swim sound a kick is held against when the next SPACE comes sooner than
# SWIM_HELD_SECONDS after its start.
SWIM_HELD_LEAST_SECONDS = 0.02
# How alike a stretch must be to the swim sound or to the music to be called that.
SWIM_ALIKE = 0.95
MUSIC_ALIKE = 0.99
# A buffer already mixed when the music is halted may still reach the file.
END_SLACK_SECONDS = 0.1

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


def loudest(sound):
    """Where in `sound` (samples) the first sample louder than QUIET and the loudest one are
    and how loud, in words."""
    at = first_sound(sound, quiet=QUIET)
    if at is None:
        return f"nothing louder than {QUIET}"
    peak = int(numpy.argmax(numpy.abs(sound)))
    return (f"louder than {QUIET} from {seconds(at):.3f} s on, peak {abs(int(sound[peak]))} at "
            f"{seconds(peak):.3f} s")


def music_stop(sound):
    """The index in `sound` (a RoundSound) at which the music stopped, as the sound itself
    tells: the frame up to which taking the music away and from which leaving the sound as it
    is leaves the least, len(sound) when that is never (the music plays on to the end). The
    game halts the music between two of the mixer's buffers; found this way, no buffer size
    is assumed. Within a stretch where the music is silent any frame is as good."""
    if sound.first is None:
        return 0
    start = sound.first
    left = sound.left[start:].astype(numpy.float64) ** 2
    played = sound.played[start:].astype(numpy.float64) ** 2
    # cost[k]: the music taken away before frame k of the stretch, kept from it on.
    taken = numpy.concatenate(([0.0], numpy.cumsum(left[::CHANNELS] + left[1::CHANNELS])))
    kept = numpy.concatenate(([0.0], numpy.cumsum(played[::CHANNELS] + played[1::CHANNELS])))
    cost = taken + (kept[-1] - kept)
    return start + int(numpy.argmin(cost)) * CHANNELS


def _residual(sound, stop):
    """What is left of the round's sound with the music taken away up to index `stop`."""
    left = sound.left.copy()
    left[stop:] = sound.played[stop:]
    return left


def _music_at(sound, at, count):
    """The music's reference for the `count` samples from index `at` of the round, as if it
    had played on."""
    reference = numpy.zeros(count, numpy.int32)
    lo, hi = max(at - sound.shift, 0), min(at + count - sound.shift, len(sound.music))
    if hi > lo:
        reference[lo + sound.shift - at : hi + sound.shift - at] = sound.music[lo:hi]
    return reference


def _named(sound, swim, left, at):
    """What the sound left at index `at` of the round is: the music, the swim sound, or
    neither, with its loudness."""
    count = min(int(SWIM_HELD_SECONDS * RATE) * CHANNELS, len(left) - at)
    if similarity(sound.played[at : at + count], _music_at(sound, at, count)) >= 0.9:
        return "the music"
    alike, _ = best_fit(left, _held_part(swim), at - first_sound(swim, quiet=QUIET))
    if alike >= SWIM_ALIKE:
        return "the swim sound"
    peak = int(numpy.max(numpy.abs(left[at : at + count])))
    return (f"a sound that is neither the music nor the swim sound (peak {peak}, similarity "
            f"to the swim sound {alike:.3f})")


def round_problems(sound, swim, kicks, ended, music_seconds=None):
    """`sound` is the RoundSound of a round that has ended, with at least a second's sound
    after the round's end; `kicks` are the indices in it at which SPACE was pressed, `ended`
    the index at which the round's end was seen (the menu's picture) and `music_seconds`, if
    given, how much of the music's start the round must begin with. Once the music and each
    kick's swim sound are taken away, nothing may be left: the music from its beginning until
    the round ended and not after, and for each kick the swim sound, starting after its
    SPACE, the kicks' sounds in the order of their SPACEs. A kick's sound need not start
    before the next SPACE (the game's sound may run behind its pictures), only after its
    own."""
    if sound.first is None:
        return ["no sound after the round start"]
    if sound.outran_music:
        return ["the music's reference is too short for this round"]
    stop = music_stop(sound)
    if music_seconds is not None and stop < sound.first + int(music_seconds * RATE) * CHANNELS:
        # Everything else is measured against the music from its beginning.
        return [f"the sound after the round start follows the start of the music for only "
                f"{seconds(stop - sound.first):.3f} s, not {music_seconds:g} s"]
    left = _residual(sound, stop)
    problems = []
    # The sound a buffer already mixed when the round ended may still bring.
    slack = int(END_SLACK_SECONDS * RATE) * CHANNELS
    if stop > ended + slack:
        after = seconds(stop - ended)
        problems.append(
            f"the music still plays after the round ended: {after:.3f} s after the crash "
            "picture" if stop < len(sound) else
            f"the music still plays after the round ended, to the end of the "
            f"{seconds(len(sound) - ended):.3f} s listened to after the crash picture"
        )
    stray = first_sound(left, 0, kicks[0] if kicks else None, QUIET)
    if stray is not None and stray < stop:
        problems.append(f"{_named(sound, swim, left, stray)} {seconds(stray):.3f} s into the "
                        "round, besides the music and before any kick")
    elif stray is not None:
        problems.append(f"{_named(sound, swim, left, stray)} {_from_end(stray, ended)}, "
                        "after the music stopped")
    onset = first_sound(swim, quiet=QUIET)
    swims = numpy.zeros(len(left), numpy.int32)
    for number, kick in enumerate(kicks, 1):
        heard = first_sound(left, kick, None, QUIET)
        if heard is None:
            problems.append(f"kick {number}: nothing after its SPACE but the music and the "
                            "earlier kicks' swim sounds")
            continue
        alike, start = best_fit(left, _held_part(swim), heard - onset)
        late = ""
        if alike < SWIM_ALIKE and number < len(kicks):
            # The next kick's sound may have begun inside the stretch held; it cannot start
            # before its SPACE, so up to there this one's is alone.
            room = kicks[number] - (heard - onset)
            if room >= int(SWIM_HELD_LEAST_SECONDS * RATE) * CHANNELS:
                alike, start = best_fit(left, _held_part(swim)[: room - room % CHANNELS],
                                        heard - onset)
            else:
                late = (f"; it starts {seconds(abs(room)):.3f} s "
                        f"{'before' if room > 0 else 'after'} the next SPACE, too near to be "
                        "told from that kick's: the game's sound ran behind its pictures")
        if alike < SWIM_ALIKE:
            problems.append(
                f"kick {number}: the sound {seconds(heard - kick):.3f} s after its SPACE is not "
                f"the swim sound (similarity {alike:.3f}){late}"
            )
            continue
        # Taken away, so that its tail cannot pass for the next kick's sound.
        stop_at = min(start + len(swim), len(left))
        left[start:stop_at] -= swim[: stop_at - start]
        swims[start:stop_at] += swim[: stop_at - start]
    if kicks:
        stray = first_sound(left, kicks[0], None, QUIET)
        if stray is not None and not problems:
            problems.append(f"{_named(sound, swim, left, stray)} {_from_end(stray, ended)}, "
                            "besides the music and the kicks' swim sounds")
    if music_seconds is not None:
        count = int(music_seconds * RATE) * CHANNELS
        begin = first_sound(sound.music)
        heard = slice(sound.first, sound.first + count)
        alike = similarity(sound.played[heard] - swims[heard], sound.music[begin : begin + count])
        if alike < MUSIC_ALIKE:
            problems.append(
                f"the first {music_seconds:g} s of sound are not the start of the music "
                f"(similarity {alike:.3f})"
            )
    return problems


def _from_end(at, ended):
    after = seconds(at - ended)
    return f"{abs(after):.3f} s {'after' if after >= 0 else 'before'} the crash picture"
