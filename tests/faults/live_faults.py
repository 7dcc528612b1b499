"""The real game in a real window, with an asset that breaks while it runs: when SPACE starts
a round, and when a column spawns in the middle of one. The game must end by itself with
status 1 and one line of its own naming the file, with the library's message. And damage
a library accepts (a cut music file, a cut sound) must leave the game playing and quitting
cleanly.

Uses the end-to-end harness in tests/e2e. Run by CTest with BUBBLETIDE_EXE (the built game)
and BUBBLETIDE_ROOT (the repository, whose assets/ is copied for each game). By hand:
/usr/bin/python3 live_faults.py [TestClass].
"""

import os
import shutil
import signal
import sys
import tempfile
import unittest

from Xlib import error

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

import game_screen  # noqa: E402
from xsession import AUDIO_BYTES_PER_SECOND, Image, XSession, held  # noqa: E402

EXE = os.environ.get("BUBBLETIDE_EXE", "")
ROOT = os.environ.get("BUBBLETIDE_ROOT", "")
TITLE = "Bubbletide"
DEADLINE = 20.0
ALTERNATES = [f"pipe0{n}.png" for n in range(2, 7)]

# Lines libraries print by themselves beside the game's own (see game_process.cpp).
CHATTER = (
    # SDL's disk audio driver announces itself and its file.
    "CRITICAL: You are using the SDL disk i/o audio driver!",
    "CRITICAL:  Writing to file [",
    "libpng error: ",  # libpng's default error handler; SDL_image sets none
    "Warning: ",  # libmpg123 about the cut music file's length tag
)


class LiveFaultCase(unittest.TestCase):
    """Each test class has its own X display; each case its own scratch assets and game."""

    @classmethod
    def setUpClass(cls):
        if not (EXE and ROOT):
            raise unittest.SkipTest("BUBBLETIDE_EXE and BUBBLETIDE_ROOT are not set")
        cls.x = cls.enterClassContext(XSession())

    def new_scratch(self):
        """A fresh copy of assets/ to run the next game in."""
        self.scratch = tempfile.mkdtemp(prefix="bubbletide-live-faults-")
        self.addCleanup(shutil.rmtree, self.scratch, True)
        shutil.copytree(os.path.join(ROOT, "assets"), self.asset(""))

    def make_pipes_harmless(self):
        """Pipe pictures one row high: their columns hang above the top edge and stand below
        the bottom one, so the fish never touches them and a round lasts as long as needed."""
        row = Image(88, 1, bytes((40, 120, 60)) * 88)
        for file in ["pipe01.png"] + ALTERNATES:
            row.save_png(self.asset(file))

    def asset(self, name):
        return os.path.join(self.scratch, "assets", name)

    def start_game(self, env=None):
        self.game = self.x.launch([EXE], cwd=self.scratch, env=env)
        self.addCleanup(self.game.kill)
        self.window = self.x.wait_for_window(TITLE, DEADLINE, program=self.game)

    def wait_for(self, problems, what):
        """The first picture in which `problems` finds nothing, with the game held while each
        one is looked at (XSession.wait_for_picture); says so if the game ended first."""
        try:
            self.x.wait_for_picture(self.window, problems, what, DEADLINE)
        except (AssertionError, error.XError):
            if not self.game.running():
                self.fail(f"the game ended before the {what}:\n{self.game.stderr()}")
            raise

    def start_round(self, while_held=None):
        """Starts a round and holds the game on its first picture to call while_held()
        there, long before the round's first spawn."""
        self.wait_for(game_screen.menu_problems, "menu")
        with held(self.game.pid):
            self.x.press_key(self.window, "space")
            self.x.catch_picture(self.window, self.game.pid, game_screen.play_problems,
                                 "first play frame", DEADLINE)
            if while_held is not None:
                while_held()

    def own_lines(self):
        """The game's own stderr lines; fails on any line that is neither its own nor known
        library chatter."""
        lines = self.game.stderr().splitlines()
        unexplained = [
            line for line in lines if not line.startswith(("bubbletide: ",) + CHATTER)
        ]
        self.assertEqual(unexplained, [], self.game.stderr())
        return [line for line in lines if line.startswith("bubbletide: ")]

    def assert_refused(self, files, library_message):
        """Status 1 by itself, and one line of its own, the last, naming one of `files` with
        the library's or the system's message."""
        status = self.game.wait_exit(DEADLINE)
        if status < 0:
            self.fail(f"killed by {signal.Signals(-status).name}:\n{self.game.stderr()}")
        self.assertEqual(status, 1, self.game.stderr())
        own = self.own_lines()
        self.assertEqual(len(own), 1, self.game.stderr())
        self.assertTrue(self.game.stderr().splitlines()[-1].startswith("bubbletide: "))
        expected = [
            f"bubbletide: cannot open {self.asset(name)}: {library_message}" for name in files
        ]
        self.assertIn(own[0], expected)


def truncate(path):
    os.truncate(path, os.path.getsize(path) // 2)


def remove(path):
    os.remove(path)


def make_directory(path):
    os.remove(path)
    os.mkdir(path)


class RoundStartFaultTest(LiveFaultCase):
    """Broken after start-up loaded everything, hit when SPACE makes the new first column."""

    CASES = [
        ("first-pipe-cut", ["pipe01.png"], truncate,
         "the picture is cut short: a part of it runs past the end of the file"),
        ("alternates-missing", ALTERNATES, remove, "No such file or directory"),
    ]

    def test_broken_pipe_picture_at_round_start(self):
        for name, files, spoil, message in self.CASES:
            with self.subTest(name):
                self.new_scratch()
                self.start_game()
                self.wait_for(game_screen.menu_problems, "menu")
                for file in files:
                    spoil(self.asset(file))
                self.x.press_key(self.window, "space")
                self.assert_refused(files, message)


class SpawnFaultTest(LiveFaultCase):
    """Broken once a round is under way, hit when the first new column enters (play frame
    201, about 3.4 s in), the files broken while the game is held on the round's first
    picture. Harmless pipes keep the fish clear of the round's first column
    without steering it; the broken file is the real picture spoilt."""

    CASES = [
        ("first-pipe-missing", ["pipe01.png"], remove, "No such file or directory"),
        ("alternates-directories", ALTERNATES, make_directory, "Is a directory"),
    ]

    def test_broken_pipe_picture_at_a_spawn(self):
        for name, files, spoil, message in self.CASES:
            with self.subTest(name):
                self.new_scratch()
                self.make_pipes_harmless()
                self.start_game()

                def break_files():
                    for file in files:
                        shutil.copyfile(os.path.join(ROOT, "assets", file), self.asset(file))
                        spoil(self.asset(file))

                self.start_round(break_files)
                self.assert_refused(files, message)


class AcceptedDamageTest(LiveFaultCase):
    """A cut MP3 or WAV still decodes, so the game plays on: one long round among harmless
    pipes with kicks, the music looping past the file's cut end, then SIGTERM ends it with
    status 0."""

    # The disk audio driver mixes a 23 ms buffer each millisecond: the cut tune (about half
    # of 57.6 s) comes round in about a second instead of half a minute, and a kick each
    # 4 s of sound is one each dozen frames or so.
    FAST_AUDIO = {"SDL_DISKAUDIODELAY": "1"}
    MUSIC_SECONDS = 57.6
    KICK_INTERVAL = 4.0

    def test_cut_sound_files_play_on(self):
        for file in ("bgm.mp3", "swim.wav"):
            with self.subTest(file):
                self.new_scratch()
                self.make_pipes_harmless()
                truncate(self.asset(file))
                self.start_game(self.FAST_AUDIO)
                self.start_round()
                mark = self.game.audio_size()
                # Twice past the cut end of the music, kicking all the while: a SPACE each
                # KICK_INTERVAL of sound, pressed with the game held.
                looped = mark + 2 * int(self.MUSIC_SECONDS / 2 * AUDIO_BYTES_PER_SECOND)
                kick_at = [mark]

                def kicked_past_the_cut(data):
                    if self.game.audio_size() >= kick_at[0]:
                        self.x.press_key(self.window, "space")
                        kick_at[0] += int(self.KICK_INTERVAL * AUDIO_BYTES_PER_SECOND)
                    return self.game.audio_size() >= looped

                self.game.listen(kicked_past_the_cut, mark, timeout=DEADLINE,
                                 what="music past its cut end")
                self.assertTrue(self.game.running(), self.game.stderr())
                self.game.wait_for_sound(timeout=DEADLINE)
                self.game.terminate()
                self.assertEqual(self.game.wait_exit(DEADLINE), 0, self.game.stderr())
                self.assertEqual(self.own_lines(), [])


if __name__ == "__main__":
    unittest.main()
