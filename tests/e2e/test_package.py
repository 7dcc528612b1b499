"""End-to-end tests of the one-file package: build/bubbletide.run copied alone into an empty
directory and started there, in a real X server.

Run by CTest with BUBBLETIDE_PACKAGE (the built package). By hand:
BUBBLETIDE_PACKAGE=build/bubbletide.run /usr/bin/python3 test_package.py [TestClass]
"""

import os
import re
import shutil
import signal
import stat
import tempfile
import unittest

import game_screen
from xsession import XSession, child_pids, held, poll

PACKAGE = os.environ.get("BUBBLETIDE_PACKAGE", "")
REPOSITORY = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
TITLE = "Bubbletide"
DEADLINE = 20.0

# A SIGINT ignored by whoever started these tests would be ignored by the package too, and a
# shell cannot trap a signal it was started ignoring: give the programs launched here the
# default disposition whatever this process inherited.
signal.signal(signal.SIGINT, signal.default_int_handler)


# What SDL's disk audio driver, which the tests play into, says when it opens: not the package's.
DISK_AUDIO_NOTICE = re.compile(
    r"^CRITICAL: (You are using the SDL disk i/o audio driver!| Writing to file \[.*\]\.)\n",
    re.MULTILINE)


def own_output(run):
    """What the package and the game wrote, on either stream, but the disk driver's notice."""
    return DISK_AUDIO_NOTICE.sub("", run.output())


def menu_problems(image):
    """What keeps the picture from being the start menu over a black screen."""
    return game_screen.menu_problems(image) + game_screen.black_around_box_problems(image)


def alive(pid):
    """True while pid exists and has not ended (a zombie has ended)."""
    try:
        with open(f"/proc/{pid}/stat") as text:
            return text.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def flip_payload_bytes(package, damaged):
    """Copies package to damaged with a few bytes in the middle of its archive inverted.
    The makeself header records how many lines precede the archive."""
    with open(package, "rb") as source:
        data = bytearray(source.read())
    header_lines = int(re.search(rb'^skip="(\d+)"$', data, re.MULTILINE).group(1))
    start = 0
    for _ in range(header_lines):
        start = data.index(b"\n", start) + 1
    middle = (start + len(data)) // 2
    for at in range(middle, middle + 16):
        data[at] ^= 0xFF
    with open(damaged, "wb") as target:
        target.write(data)
    os.chmod(damaged, 0o755)


class PackageTestCase(unittest.TestCase):
    """Each test: its own X display, an empty play directory holding only a copy of the
    package, and a private TMPDIR, so that whatever the package leaves behind is seen."""

    def setUp(self):
        if not PACKAGE:
            raise unittest.SkipTest("BUBBLETIDE_PACKAGE is not set")
        scratch = tempfile.mkdtemp(prefix="bubbletide-package-")
        self.addCleanup(shutil.rmtree, scratch, ignore_errors=True)
        self.play_dir = os.path.join(scratch, "play")
        self.tmp_root = os.path.join(scratch, "tmp")
        os.mkdir(self.play_dir)
        os.mkdir(self.tmp_root)
        self.package = os.path.join(self.play_dir, "bubbletide.run")
        shutil.copy(PACKAGE, self.package)
        self.x = self.enterContext(XSession())

    def launch(self, package=None, env=None):
        extra = {"TMPDIR": self.tmp_root}
        extra.update(env or {})
        return self.x.launch([package or self.package], cwd=self.play_dir, env=extra)

    def start(self):
        """Starts the package and waits for the game's window; returns the package's
        process, the game's process id and the game's window."""
        # The window of a game that has just ended may still be on the screen for a moment.
        poll(lambda: not self.x.find_windows(TITLE), DEADLINE, "screen without a game window")
        run = self.launch()

        def shown():
            # The window belongs to the game, a child of the package's process.
            if not run.running():
                self.fail(f"package ended with {run.process.returncode}:\n{run.stderr()}")
            windows = self.x.find_windows(TITLE)
            return windows[0] if windows else None

        window = poll(shown, DEADLINE, f'window titled "{TITLE}"')
        game = poll(lambda: child_pids(run.pid), DEADLINE, "game process")[0]
        # Should the package fail to end it, the game must not outlive the test.
        self.addCleanup(lambda: alive(game) and os.kill(game, signal.SIGKILL))
        return run, game, window

    def assert_left_nothing(self, run, game=None):
        self.assertEqual(os.listdir(self.tmp_root), [], run.stderr())
        if game is not None:
            self.assertFalse(alive(game), "the game outlived the package")


class ContentsTest(PackageTestCase):
    def test_carries_the_game_and_font_licences(self):
        unpacked = os.path.join(self.play_dir, "unpacked")
        run = self.x.launch([self.package, "--noexec", "--target", unpacked], cwd=self.play_dir)
        self.assertEqual(run.wait_exit(DEADLINE), 0, run.stderr())
        licences = os.path.join(unpacked, "LICENSES")
        expected = {"MIT-Bubbletide.txt": "LICENSE"}
        expected.update({name: os.path.join("LICENSES", name)
                         for name in os.listdir(os.path.join(REPOSITORY, "LICENSES"))})
        for name, source in expected.items():
            with self.subTest(licence=name), open(os.path.join(licences, name), "rb") as copy, \
                    open(os.path.join(REPOSITORY, source), "rb") as original:
                self.assertEqual(copy.read(), original.read())


class PlayTest(PackageTestCase):
    def test_plays_a_round_from_a_private_directory_and_quits_on_a_close_request(self):
        run, game, window = self.start()
        unpacked = os.path.dirname(os.readlink(f"/proc/{game}/exe"))
        self.assertEqual(os.path.dirname(unpacked), self.tmp_root)
        self.assertRegex(os.path.basename(unpacked), r"^bubbletide\.[A-Za-z0-9]{10}$")
        info = os.stat(unpacked)
        self.assertEqual(stat.S_IMODE(info.st_mode), 0o700)
        self.assertEqual(info.st_uid, os.getuid())
        # The player's directory stays the game's working directory, and stays untouched.
        self.assertEqual(os.readlink(f"/proc/{game}/cwd"), self.play_dir)

        self.x.wait_for_picture(window, menu_problems, "menu", DEADLINE)
        # Held, so that the round's first picture is seen long before any crash.
        with held(game):
            self.x.press_key(window, "space")
            self.x.catch_picture(window, game, game_screen.play_problems, "play frame", DEADLINE)

        self.x.request_close(window)
        self.assertEqual(run.wait_exit(DEADLINE), 0, run.stderr())
        self.assert_left_nothing(run, game)
        self.assertEqual(os.listdir(self.play_dir), ["bubbletide.run"])
        # Nothing of the package's own on a normal run: no checksum or unpacking lines.
        self.assertEqual(own_output(run), "")


class EndingTest(PackageTestCase):
    """However the game ends, the package ends with it, hands on its status, leaves no
    directory behind, and says nothing but the game's own whole lines."""

    def test_signals(self):
        cases = [
            # (signal, sent to, package's status)
            (signal.SIGTERM, "game", 0),
            (signal.SIGTERM, "package", 0),
            (signal.SIGINT, "package", 0),
            (signal.SIGKILL, "game", 128 + signal.SIGKILL),
        ]
        for signum, target, status in cases:
            with self.subTest(signal=signum.name, to=target):
                run, game, window = self.start()
                self.x.wait_for_picture(window, menu_problems, "menu", DEADLINE)
                os.kill(game if target == "game" else run.pid, signum)
                self.assertEqual(run.wait_exit(DEADLINE), status, run.stderr())
                self.assert_left_nothing(run, game)
                if signum != signal.SIGKILL:
                    self.assertEqual(own_output(run), "")

    def test_a_failing_game_hands_on_its_error(self):
        run = self.launch(env={"SDL_VIDEODRIVER": "no-such-driver"})
        self.assertEqual(run.wait_exit(DEADLINE), 1, run.stderr())
        self.assertIn("bubbletide: cannot initialise video: ", run.stderr())
        self.assertRegex(own_output(run), r"\A(bubbletide: .*\n)+\Z")
        self.assert_left_nothing(run)

    def test_a_system_with_an_older_glibc_is_told_in_one_line_what_is_needed(self):
        fake = os.path.join(self.tmp_root, "..", "fake-bin")
        os.mkdir(fake)
        with open(os.path.join(fake, "getconf"), "w") as getconf:
            getconf.write("#!/bin/sh\necho glibc 2.28\n")
        os.chmod(os.path.join(fake, "getconf"), 0o755)
        run = self.launch(env={"PATH": f"{fake}:{os.environ['PATH']}"})
        self.assertEqual(run.wait_exit(DEADLINE), 1, run.stderr())
        self.assertRegex(own_output(run),
                         r"\Abubbletide: needs glibc 2\.\d+ or newer; this system has 2\.28\n\Z")
        self.assertFalse(os.path.exists(run.audio_path), run.stderr())
        self.assert_left_nothing(run)


class DamagedPackageTest(PackageTestCase):
    def test_refuses_to_run_without_starting_the_game(self):
        damaged = os.path.join(self.play_dir, "damaged.run")
        flip_payload_bytes(self.package, damaged)
        run = self.launch(damaged)
        status = run.wait_exit(DEADLINE)
        self.assertNotEqual(status, 0)
        self.assertIn("checksums", run.stderr())
        # The game would have opened its sound output: a file that must never appear.
        self.assertFalse(os.path.exists(run.audio_path), run.stderr())
        self.assert_left_nothing(run)


if __name__ == "__main__":
    unittest.main()
