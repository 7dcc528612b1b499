"""The judge of a round's sound (sounds.round_problems) on rounds made up here: the game's own
swim sound over a stand-in for the music, placed where a busy machine may place them, which no
real run can be made to do on demand.

Run by CTest with BUBBLETIDE_ROOT (the repository root, for assets/swim.wav). By hand:
/usr/bin/python3 test_sounds.py.
"""

import os
import unittest

import numpy

import sounds

ROOT = os.environ.get("BUBBLETIDE_ROOT", "")
SECOND = sounds.RATE * sounds.CHANNELS
ROUND_END, HEARD_AFTER = 2.0, 1.0


def at(seconds):
    """The index of the frame `seconds` into a round."""
    return int(seconds * sounds.RATE) * sounds.CHANNELS


class RoundProblemsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not ROOT:
            raise unittest.SkipTest("BUBBLETIDE_ROOT is not set")
        cls.swim = sounds.read_wav(os.path.join(ROOT, "assets", "swim.wav"))
        # Noise for music: loud everywhere, like nothing else.
        cls.music = numpy.random.default_rng(1).normal(0, 3000, 8 * SECOND).astype(numpy.int32)

    def judged(self, swims, spaces, music_until=ROUND_END):
        played = numpy.zeros(at(ROUND_END + HEARD_AFTER), numpy.int32)
        played[: at(music_until)] = self.music[: at(music_until)]
        for start in swims:
            end = min(at(start) + len(self.swim), len(played))
            played[at(start) : end] += self.swim[: end - at(start)]
        sound = sounds.RoundSound(self.music)
        sound.add(played.astype("<i2").tobytes())
        return sounds.round_problems(sound, self.swim, [at(s) for s in spaces], at(ROUND_END),
                                     0.5)

    def test_rounds(self):
        # (what, swim sounds' starts, SPACEs, music until, problems expected)
        cases = [
            ("each sound soon after its SPACE", [0.05, 0.40], [0.04, 0.38], ROUND_END, []),
            ("the first sound behind, the next one 50 ms after it", [0.05, 0.10], [0.04, 0.08],
             ROUND_END, []),
            ("both sounds in one buffer", [0.10, 0.10], [0.04, 0.08], ROUND_END, []),
            ("the last sound past the crash", [0.05, 1.95], [0.04, 1.90], ROUND_END, []),
            ("one sound for two SPACEs", [0.10], [0.04, 0.08], ROUND_END,
             ["kick 2: nothing after its SPACE but the music and the earlier kicks' swim "
              "sounds"]),
            ("a sound besides the kicks'", [0.05, 0.40, 2.5], [0.04, 0.38], ROUND_END,
             ["the swim sound 0.500 s after the crash picture, besides the music and the "
              "kicks' swim sounds"]),
            ("the music on after the crash", [0.05, 0.40], [0.04, 0.38], 2.5,
             ["the music still plays after the round ended: 0.500 s after the crash picture"]),
        ]
        for what, swims, spaces, music_until, expected in cases:
            with self.subTest(what):
                self.assertEqual(self.judged(swims, spaces, music_until), expected)


if __name__ == "__main__":
    unittest.main()
