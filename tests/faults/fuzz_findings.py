"""The files fuzzing found (docs/fuzzing.md), kept small in tests/faults/reproducers/: the game
started with one in place of its asset must end by itself with status 1 and its own line
naming the file and what is wrong with it, never by a signal, and never ask for far more memory
than the file could need.

Run by CTest against the development build (BUBBLETIDE_EXE, started in a scratch copy of
BUBBLETIDE_ROOT's assets/) and by the Linux release proof against the one-file package
(BUBBLETIDE_PACKAGE, unpacked, its assets/ changed in place). By hand:
/usr/bin/python3 fuzz_findings.py.
"""

import os
import resource
import shutil
import struct
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPRODUCERS = os.path.join(HERE, "reproducers")
EXE = os.environ.get("BUBBLETIDE_EXE", "")
ROOT = os.environ.get("BUBBLETIDE_ROOT", os.path.join(HERE, "..", ".."))
PACKAGE = os.environ.get("BUBBLETIDE_PACKAGE", "")
# Start-up and failing it take a fraction of a second: only the limit for a hang.
DEADLINE = 20
# Far more than the game needs, far less than the 3.6 GB a 259-byte sound asked for.
ADDRESS_SPACE = 1 << 30


def tall_lines(font):
    """The game's own font with the line height of its horizontal header made the largest
    there is, as a fuzzed font that made SDL_ttf ask for nearly 1 GB declared (the fuzzed file
    itself is as long as the font)."""
    font = bytearray(font)
    for entry in range(struct.unpack_from(">H", font, 4)[0]):
        tag, _, offset, _ = struct.unpack_from(">4sIII", font, 12 + 16 * entry)
        if tag == b"hhea":
            struct.pack_into(">hh", font, offset + 4, 32767, -32768)
    return bytes(font)


NO_FRAMES = "not MP3 audio: it holds no run of MPEG frames"

# Each reproducer (a file of reproducers/, or a change to the asset itself), the asset it
# stands in for, and the reason the game must give. The swim sound's first reproducer is a
# sound the game takes (cut to what the file holds); the first asset the game loads after it,
# broken, shows that it was taken.
CASES = [
    (tall_lines, "NanumGothicCoding-Bold.ttf", None,
     "its glyphs are far larger than 34 points: the font is damaged"),
    ("id3-frame-past-its-buffer.mp3", "bgm.mp3", None, NO_FRAMES),
    ("id3-text-iconv-leaves-unterminated.mp3", "bgm.mp3", None, NO_FRAMES),
    ("voc-rejected-without-a-reason.wav", "swim.wav", None, "not a WAV sound the game can play"),
    ("data-chunk-claims-3.6-gb.wav", "swim.wav", "pipe01.png", "not a PNG picture"),
    ("one-hertz-overflows-the-conversion.wav", "swim.wav", None,
     "its sample rate, 1 Hz, is not one of 8000 to 192000 Hz"),
    ("five-channels-resampled-misaligned.wav", "swim.wav", None,
     "5 channels: the game plays mono and stereo sounds"),
    ("float-samples-not-a-number.wav", "swim.wav", None,
     "not integer PCM: the game plays no compressed or floating-point sound"),
    ("music-stream-left-open.mp3", "bgm.mp3", None, NO_FRAMES),
    ("png-claims-30000-pixels-square.png", "fish.png", None,
     "it claims 30000 x 30000 pixels: the game takes pictures of 1 to 4096 pixels a side"),
]


def sanitized(exe):
    """Whether exe was built with AddressSanitizer, which cannot run in a small address space
    but can be told the same limit itself."""
    with open(exe, "rb") as program:
        return b"__asan_init" in program.read()


class FuzzFindingTest(unittest.TestCase):
    def setUp(self):
        if not (EXE or PACKAGE):
            raise unittest.SkipTest("neither BUBBLETIDE_EXE nor BUBBLETIDE_PACKAGE is set")
        self.scratch = os.path.realpath(tempfile.mkdtemp(prefix="bubbletide-fuzz-findings-"))
        self.addCleanup(shutil.rmtree, self.scratch, True)
        if PACKAGE:
            subprocess.run([PACKAGE, "--noexec", "--quiet", "--target", self.scratch],
                           check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
            self.exe = os.path.join(self.scratch, "bubbletide")
        else:
            shutil.copytree(os.path.join(ROOT, "assets"), os.path.join(self.scratch, "assets"))
            self.exe = EXE

    def run_game(self):
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        limit = None
        if sanitized(self.exe):
            env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":allocator_may_return_null=1"
                                   f":max_allocation_size_mb={ADDRESS_SPACE >> 20}")
        else:
            def limit():
                resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE, ADDRESS_SPACE))
        try:
            return subprocess.run([self.exe], cwd=self.scratch, env=env, preexec_fn=limit,
                                  stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                  timeout=DEADLINE)
        except subprocess.TimeoutExpired as hang:
            self.fail(f"still running after {DEADLINE} s:\n{hang.stderr}")

    def test_each_reproducer_is_refused_with_its_reason(self):
        for reproducer, asset, broken_after, reason in CASES:
            with self.subTest(getattr(reproducer, "__name__", reproducer)):
                assets = os.path.join(self.scratch, "assets")
                saved = {}
                for name in (asset, broken_after):
                    if name:
                        with open(os.path.join(assets, name), "rb") as original:
                            saved[name] = original.read()
                if callable(reproducer):
                    with open(os.path.join(assets, asset), "wb") as changed:
                        changed.write(reproducer(saved[asset]))
                else:
                    shutil.copyfile(os.path.join(REPRODUCERS, reproducer),
                                    os.path.join(assets, asset))
                if broken_after:
                    open(os.path.join(assets, broken_after), "wb").close()
                try:
                    end = self.run_game()
                finally:
                    for name, content in saved.items():
                        with open(os.path.join(assets, name), "wb") as restored:
                            restored.write(content)
                self.assertEqual(end.returncode, 1, end.stderr)
                own = [line for line in end.stderr.splitlines() if line.startswith("bubbletide: ")]
                failing = os.path.join(assets, broken_after or asset)
                self.assertEqual(own, [f"bubbletide: cannot open {failing}: {reason}"], end.stderr)


if __name__ == "__main__":
    unittest.main()
