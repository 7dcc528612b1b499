"""End-to-end tests: the built game in a real X window, played with real key presses.

Run by CTest with BUBBLETIDE_EXE (the built game), BUBBLETIDE_ROOT (the repository root,
where the game finds assets/), MUSIC_START (the tests' helper that decodes the music as the
game's mixer plays it), E2E_SCREENSHOTS (where the pictures that were checked are kept for a
look after a failure) and BUBBLETIDE_ICON (the build's PNG of the window's icon). By hand:
/usr/bin/python3 test_game.py [TestClass].
"""

import functools
import os
import signal
import subprocess
import tempfile
import unittest

from Xlib.error import XError

import fish_motion
import game_screen
import numpy
import pipewire_session
import sounds
from pipewire_session import PipeWireSession
from weston_session import WestonSession
from xsession import (
    AUDIO_BYTES_PER_FRAME,
    AUDIO_BYTES_PER_SECOND,
    AUDIO_RATE,
    TimeoutExpired,
    XSession,
    held,
    poll,
    read_png_rgba,
)

EXE = os.environ.get("BUBBLETIDE_EXE", "")
ROOT = os.environ.get("BUBBLETIDE_ROOT", "")
MUSIC_START = os.environ.get("MUSIC_START", "")
ICON = os.environ.get("BUBBLETIDE_ICON", "")
SCREENSHOTS = os.environ.get(
    "E2E_SCREENSHOTS", os.path.join(tempfile.gettempdir(), "bubbletide-e2e-screenshots")
)
TITLE = "Bubbletide"
DEADLINE = 20.0

# How much of the music a round start must play from the music's own beginning.
MUSIC_HEARD = 0.5
# How long the menu after a round is listened to: the swim sounds the round began play out
# and the silence after them is heard. The game stands still in its menu meanwhile.
AFTER_ROUND_HEARD = 1.0
# Longer than any round these tests play, with what is heard after it.
MUSIC_DECODED = 20.0
# A kick is pressed only where no column can reach the fish for this many frames: room for
# the pictures that prove it, whenever the column comes.
KICK_ROOM_FRAMES = 30
# Rounds a test may play to find room for its kicks; only a round in which the kicking
# itself took longer than a column's way across the screen leaves none.
KICK_ROUNDS = 5


class RoundLost(Exception):
    """The round ended before the test could press or prove a kick; says what it waited for."""


@functools.cache
def swim_sound():
    """assets/swim.wav as the mixer plays it, as samples."""
    return sounds.read_wav(os.path.join(ROOT, "assets", "swim.wav"))


@functools.cache
def decoded_music():
    """The first MUSIC_DECODED seconds of assets/bgm.mp3 as SDL_mixer plays it, as samples."""
    if not MUSIC_START:
        raise unittest.SkipTest("MUSIC_START is not set")
    with tempfile.NamedTemporaryFile(prefix="music-start-", suffix=".raw") as raw:
        done = subprocess.run(
            [MUSIC_START, os.path.join(ROOT, "assets", "bgm.mp3"), str(MUSIC_DECODED), raw.name],
            timeout=DEADLINE,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE,
            text=True,
            errors="replace",
        )
        if done.returncode != 0:
            raise AssertionError(f"music_start ended with {done.returncode}:\n{done.stderr}")
        return sounds.samples(raw.read())


@functools.cache
def pipe_pictures():
    """Every picture a column may stand on the floor with, as read_png_rgba gives them."""
    return [read_png_rgba(os.path.join(ROOT, "assets", f"pipe0{n}.png")) for n in range(1, 7)]


@functools.cache
def fish_picture():
    """(height, first row that shows) of assets/fish.png, as the game draws it."""
    width, height, pixels = read_png_rgba(os.path.join(ROOT, "assets", "fish.png"))
    shown = [y for y in range(height) if any(p[3] for p in pixels[y * width : (y + 1) * width])]
    return height, shown[0]


class GameTestCase(unittest.TestCase):
    """Each test class gets its own X display (its SESSION); each test its own game."""

    SESSION = XSession

    @classmethod
    def setUpClass(cls):
        if not (EXE and ROOT):
            raise unittest.SkipTest("BUBBLETIDE_EXE and BUBBLETIDE_ROOT are not set")
        os.makedirs(SCREENSHOTS, exist_ok=True)
        cls.x = cls.enterClassContext(cls.SESSION())

    def start_game(self):
        """Launches the game from the repository root and waits for its window."""
        self.game = self.x.launch([EXE], cwd=ROOT)
        self.window = self.x.wait_for_window(TITLE, DEADLINE, program=self.game)
        return self.game

    def held(self):
        """Holds the game's process (the one that made the window) for a block."""
        return held(self.x.window_pid(self.window))

    def shot_path(self, name):
        return os.path.join(SCREENSHOTS, f"{type(self).__name__}-{name}.png")

    def wait_for_picture(self, name, *checks):
        """The first picture, from the one shown now on, that every check finds right, with
        the game held while each picture is looked at; it runs on afterwards. Kept as
        <name>.png. For a picture that stays until the test acts (a menu)."""
        with self.held():
            return self.catch_picture(name, *checks)

    def catch_picture(self, name, *checks):
        """With the game held: the first picture, from the one shown now on, that every check
        finds right; the game is held on it. Kept as <name>.png."""
        try:
            image = self.x.catch_picture(
                self.window,
                self.x.window_pid(self.window),
                lambda image: [p for check in checks for p in check(image)],
                f"{name} picture",
                DEADLINE,
            )
        except (TimeoutExpired, XError) as missed:
            if not self.game.running():
                self.fail(f"the game ended ({self.game.ending()}) while the {name} picture was "
                          f"awaited:\n{self.game.stderr()}")
            self.x.screenshot(self.window, self.shot_path(name))
            self.fail(f"{missed} (see {self.shot_path(name)})\n{self.game.stderr()}")
        image.save_png(self.shot_path(name))
        return image

    def start_round(self, name, while_held=None):
        """From a menu: presses SPACE with the game held and holds it on the round's first
        play picture, long before any column reaches the fish; calls while_held() there.
        Returns the byte of the sound file at which the round started."""
        with self.held():
            mark = self.game.audio_size()
            self.press_space()
            image = self.catch_picture(name, game_screen.play_problems)
            self.fish = fish_motion.KickProof(*fish_picture())
            self.fish.seen(game_screen.fish_rows(image)[0])
            self.round_mark, self.spaces, self.kicks = mark, [], 0
            if while_held is not None:
                while_held()
        return mark

    def next_fish_picture(self):
        """With the game held: lets it draw on to its next picture, holds it there and
        tells the round's KickProof where the fish is in it."""
        image = self.x.next_picture(self.window, self.x.window_pid(self.window), DEADLINE)
        rows = game_screen.fish_rows(image)
        if rows is not None:
            self.fish.seen(rows[0])
        return image

    def kick(self, name):
        """In the round start_round began: with the game held, follows it picture by picture
        to one where no column can reach the fish soon, the fish sinks (after a kick, it rises
        for as long as the kick's sound lasts) and its heights would prove a kick
        (fish_motion), presses SPACE there and follows the fish until its heights prove the
        kick. Adds the index in the round's sound at which SPACE was pressed to self.spaces,
        and counts the kick in self.kicks once proven.
        Raises RoundLost, saying what it waited for, if the round ends first. No sound is
        waited for: the moments are chosen from the pictures alone, and the sound is judged
        once the round is over (round_over)."""
        with self.held():
            image = self.x.screenshot(self.window)
            rows = game_screen.fish_rows(image)
            if rows is not None:
                self.fish.seen(rows[0])
            while True:
                if not game_screen.clear_ahead(image, KICK_ROOM_FRAMES):
                    waiting = "a column came near"
                elif not self.fish.falling():
                    waiting = "the fish still rose from the last kick"
                elif not self.fish.provable():
                    waiting = "the fish's heights could not have proven a kick pressed there"
                else:
                    break
                if not game_screen.menu_problems(image):
                    image.save_png(self.shot_path(name))
                    raise RoundLost(f"the round ended before {name} could be pressed: "
                                    f"{waiting} (see {self.shot_path(name)})")
                image = self.next_fish_picture()
            self.spaces.append(sounds.samples_in(self.game.audio_size() - self.round_mark))
            self.press_space()
            self.fish.pressed()
            while not self.fish.proven():
                if self.fish.contradicted():
                    # A few pictures more, to narrow down which other rule the kick follows.
                    for _ in range(fish_motion.PROOF_FRAMES):
                        if len(self.fish.still_fitting()) <= 1 or \
                                not game_screen.menu_problems(image):
                            break
                        image = self.next_fish_picture()
                    image.save_png(self.shot_path(name))
                    fitting = self.fish.still_fitting()
                    self.fail(
                        f"{name}: the fish's heights fit no kick of speed "
                        f"{fish_motion.KICK_SPEED:g}"
                        + (f"; they fit {' or '.join(fitting)}" if fitting else "")
                        + f" (see {self.shot_path(name)})"
                    )
                if not game_screen.menu_problems(image):
                    image.save_png(self.shot_path(name))
                    raise RoundLost(
                        f"the round ended before the pictures proved {name}: they fit "
                        f"{' or '.join(self.fish.still_fitting())} as well as the game's kick "
                        f"(see {self.shot_path(name)})")
                image = self.next_fish_picture()
            image.save_png(self.shot_path(name))
            self.kicks += 1

    def press_space(self):
        self.x.press_key(self.window, "space")

    def round_over(self, name, *checks, music_heard=MUSIC_HEARD):
        """Waits for the crash that ends the round start_round began, the game held while
        each picture is looked at, and then, with the game standing still in its menu, for
        AFTER_ROUND_HEARD more seconds of sound; judges the round's sound whole
        (sounds.round_problems): the music from its beginning (at least `music_heard`
        seconds of it) until the crash and not after, each kick's swim sound after its SPACE,
        and nothing else."""
        with self.held():
            self.wait_for_picture(name, game_screen.crashed_menu_problems, *checks)
            ended = self.game.audio_size()
            sound = sounds.RoundSound(decoded_music())
            enough = ended + int(AFTER_ROUND_HEARD * AUDIO_BYTES_PER_SECOND)

            def heard(data):
                sound.add(data)
                return self.round_mark + sounds.bytes_in(len(sound)) >= enough

            try:
                self.game.listen(heard, self.round_mark, self.x.window_pid(self.window),
                                 DEADLINE, f"{AFTER_ROUND_HEARD:g} s of sound after the {name}")
            except TimeoutExpired as missed:
                self.fail(f"{missed}\n{self.game.stderr()}")
        problems = sounds.round_problems(
            sound, swim_sound(), self.spaces, sounds.samples_in(ended - self.round_mark),
            music_heard)
        self.assertEqual(problems, [], f"the sound of the round that ended in the {name}")

    def play_round_crash_and_next_round(self, game, kicks=0):
        """From the first menu: a round with the music from its beginning, the crash that
        ends it in silence, and the next round with the music from its beginning again, with
        `kicks` kicks once its music has been heard. Kicks that a column came too near for
        go into further rounds. The game is held throughout, but for the steps each wait
        lets it take."""
        with self.held():
            self._play_round_crash_and_next_round(game, kicks)

    def _play_round_crash_and_next_round(self, game, kicks):
        self.wait_for_picture(
            "first-menu", game_screen.menu_problems, game_screen.black_around_box_problems
        )
        if not game.silent_for(1.0, 0, self.x.window_pid(self.window), DEADLINE):
            self.fail("sound plays in the menu before the first round: "
                      + sounds.loudest(sounds.samples(game.audio_since(0))))

        self.start_round("round-start")
        # Left alone, the fish sinks to the floor and the first column runs into it; the
        # frame that finds the crash is still drawn before the menu.
        self.round_over("crash",
                        lambda image: game_screen.floor_crash_problems(image, pipe_pictures()))

        # The music starts again from its beginning, not from where the crash left it.
        self.start_round("next-round")
        kicked, lost = 0, []
        for further in range(1, KICK_ROUNDS + 1):
            try:
                while kicked + self.kicks < kicks:
                    self.kick(f"kick-{kicked + self.kicks + 1}")
            except RoundLost as missed:
                lost.append(f"round {further}: {missed}")
            self.round_over(f"crash-{further}")
            kicked += self.kicks
            if kicked == kicks:
                return
            self.start_round(f"round-{further + 2}")
        self.fail(f"{kicked} of {kicks} kicks shown in {KICK_ROUNDS + 1} rounds: "
                  + "; ".join(lost))


class RoundTest(GameTestCase):
    def test_menu_round_crash_and_next_round(self):
        game = self.start_game()
        self.assertEqual(self.x.window_size(self.window), (900, 700))
        self.play_round_crash_and_next_round(game)


class KickTest(GameTestCase):
    def test_each_space_kicks_the_fish_upward_with_the_swim_sound(self):
        self.start_game()
        self.wait_for_picture("menu", game_screen.menu_problems)
        lost = []
        with self.held():
            for attempt in range(1, KICK_ROUNDS + 1):
                # Two kicks in a round, each pressed where the pictures can prove it; the
                # round's sound judged once it has ended.
                self.start_round(f"round-{attempt}")
                try:
                    for number in (1, 2):
                        self.kick(f"round-{attempt}-kick-{number}")
                except RoundLost as missed:
                    lost.append(f"round {attempt}: {missed}")
                self.round_over(f"round-{attempt}-crash")
                if self.kicks == 2:
                    return
        self.fail(f"no round of {KICK_ROUNDS} showed two kicks: " + "; ".join(lost))


class QuitTest(GameTestCase):
    HOW = {
        "close-button": lambda test: test.x.request_close(test.window),
        "sigterm": lambda test: test.game.terminate(),
    }

    def test_quit_request_ends_with_status_zero(self):
        for mode in ("menu", "play"):
            for how, ask in self.HOW.items():
                with self.subTest(mode=mode, how=how):
                    game = self.start_game()
                    self.addCleanup(game.kill)
                    self.wait_for_picture(f"{mode}-{how}-menu", game_screen.menu_problems)
                    if mode == "play":
                        # Asked on the round's first picture, long before any crash.
                        self.start_round(f"{mode}-{how}-play", lambda: ask(self))
                    else:
                        ask(self)
                    status = game.wait_exit(DEADLINE)
                    if status < 0:
                        self.fail(f"killed by {signal.Signals(-status).name}:\n{game.stderr()}")
                    self.assertEqual(status, 0, game.stderr())
                    self.assertNotIn("bubbletide:", game.stderr())


class Depth30RoundTest(RoundTest):
    """The same on an X screen of depth 30, whose pixel format SDL gives windows no surface in."""

    SESSION = functools.partial(XSession, screen="1280x1024x30")


class WaylandRoundTest(RoundTest):
    """The same on a Wayland compositor, with no X display for the game: SDL's Wayland driver,
    which gives the window no surface of its own."""

    SESSION = WestonSession


class WaylandCloseTest(unittest.TestCase):
    """On a Wayland desktop (weston's own shell): the close button of the title bar that the
    game's SDL draws through libdecor ends the game with status 0. Weston itself never asks a
    window to close; on Wayland the buttons are the program's own."""

    def setUp(self):
        if not (EXE and ROOT):
            raise unittest.SkipTest("BUBBLETIDE_EXE and BUBBLETIDE_ROOT are not set")

    def launch(self, weston):
        return weston.launch([EXE], cwd=ROOT)

    def test_the_title_bars_close_button_ends_with_status_zero(self):
        with WestonSession(desktop=True) as weston:
            game = self.launch(weston)

            def menu_at():
                if not game.running():
                    self.fail(f"game ended with {game.process.returncode}:\n{game.stderr()}")
                return game_screen.menu_screen_origin(weston.screenshot(weston.output))

            x, y = poll(menu_at, DEADLINE, "the menu on the desktop")
            # The close button is the title bar's last, just above the screen's right corner.
            weston.click(x + game_screen.WIDTH - 12, y - 12)
            status = game.wait_exit(DEADLINE)
            stderr = game.stderr()
        self.assertEqual(status, 0, stderr)
        self.assertNotIn("bubbletide:", stderr)


class PipeWireSoundTest(GameTestCase):
    """With PipeWire and no pulse server, nor any other device to play to, and no driver asked
    for: the game's sound still reaches the sound server, the music from its beginning and a
    kick's swim sound over it, as recorded from the sink PipeWire plays them to. The music
    plays without a silent frame, so the recording's sound frames (pipewire_session) are the
    music's own from the round's start, with the swim sound added from the kick on."""

    def test_the_music_and_the_swim_sound_reach_pipewire(self):
        pipewire = self.enterContext(PipeWireSession(self.x.workdir))
        self.game = self.x.launch([EXE], cwd=ROOT, env=pipewire.client_environment())
        self.window = self.x.wait_for_window(TITLE, DEADLINE, program=self.game)
        self.wait_for_picture("menu", game_screen.menu_problems)
        self.assertEqual(pipewire.links_from(self.game.pid), {pipewire_session.SINK},
                         self.game.stderr())
        self.assertEqual(len(pipewire.sound_frames()), 0, "sound before the first round")
        # The decoding may begin with silence mixed before the music's first buffer: left out
        # as the recording's is.
        music = decoded_music().reshape(-1, 2)
        music = music[(music != 0).any(axis=1)]
        swim = sounds.read_wav(os.path.join(ROOT, "assets", "swim.wav")).reshape(-1, 2)

        with self.held():
            self.start_round("round")
        heard = int(MUSIC_HEARD * AUDIO_RATE)
        played = self.played(pipewire, lambda played: len(played) >= heard, "the music")
        # PipeWire's float mixing may round a sample one off, no more.
        wrong = numpy.flatnonzero(abs(played[:heard] - music[:heard]).max(axis=1) > 1)
        self.assertEqual(len(wrong), 0, f"not the music's own frames from frame {wrong[:1]} on")

        self.kick("kick")

        def over_music(played):
            played = played[: len(music)]
            return numpy.flatnonzero(abs(played - music[: len(played)]).max(axis=1) > 1)

        def swim_played(played):
            over = over_music(played)
            return len(over) and len(played) >= over[0] + len(swim) + sounds.SWIM_LAG_FRAMES

        played = self.played(pipewire, swim_played, "the swim sound over the music")
        added = (played - music[: len(played)]).ravel()
        # Where the swim sound first rises above the music's own rounding, and so where the
        # sound began, give or take its quiet first frames.
        near = (int(over_music(played)[0]) - sounds.first_sound(swim.ravel(), quiet=1) // 2) * 2
        fit, _ = sounds.best_fit(added, swim.ravel(), near)
        self.assertGreater(fit, 0.99)

    def played(self, pipewire, enough, what):
        """The sound frames PipeWire has been given, once enough(frames) holds."""

        def check():
            if not self.game.running():
                self.fail(f"game ended with {self.game.process.returncode}:\n"
                          f"{self.game.stderr()}")
            played = pipewire.sound_frames()
            return [played] if enough(played) else None

        try:
            return poll(check, DEADLINE, what)[0]
        except TimeoutExpired as missed:
            self.fail(f"{missed}\n{self.game.stderr()}")


class SeatlessWaylandTest(unittest.TestCase):
    """A Wayland compositor that offers no seat, and no X display: Debian 12's SDL crashes in
    its Wayland start-up there, so the game leaves Wayland out and says why."""

    def test_refuses_with_one_line_naming_the_missing_seat(self):
        if not (EXE and ROOT):
            raise unittest.SkipTest("BUBBLETIDE_EXE and BUBBLETIDE_ROOT are not set")
        with WestonSession(seat=False) as weston:
            game = weston.launch([EXE], cwd=ROOT)
            status = game.wait_exit(DEADLINE)
            stderr = game.stderr()
        lines = [line for line in stderr.splitlines() if "bubbletide:" in line]
        self.assertEqual(status, 1, stderr)
        self.assertEqual(len(lines), 1, stderr)
        self.assertTrue(lines[0].startswith("bubbletide: cannot initialise video: no display "
                                            "found"), lines[0])
        self.assertIn("the Wayland compositor offers no seat", lines[0])


class ResizeTest(GameTestCase):
    def test_a_window_made_another_size_goes_on_showing_the_game(self):
        # The window has a fixed size, but a tiling window manager may impose another; the
        # game then goes on drawing from its top-left corner. Each picture waited for after a
        # change of size can only come from frames drawn after it: the size is changed with
        # the game held on a round's first picture, and then the crash of an unkicked fish
        # brings the menu box, and a new round is drawn over the box. A change of the width
        # alone and of the height alone each renew the window's surface as much as both do.
        game = self.start_game()
        self.addCleanup(game.kill)
        self.wait_for_picture("menu", game_screen.menu_problems)
        for name, width, height in (("wider", 1000, 700), ("taller", 1000, 800)):
            self.start_round(f"{name}-play-before",
                             lambda w=width, h=height: self.x.resize_window(self.window, w, h))
            self.wait_for_picture(f"{name}-crash", game_screen.crashed_menu_problems)
        # The menu box still fits the smaller window.
        self.start_round("larger-play", lambda: self.x.resize_window(self.window, 700, 500))
        self.wait_for_picture("smaller-crash", game_screen.menu_problems)
        self.x.request_close(self.window)
        self.assertEqual(game.wait_exit(DEADLINE), 0, game.stderr())
        self.assertNotIn("bubbletide:", game.stderr())


class IconTest(GameTestCase):
    def test_the_window_offers_the_fish_icon_built_into_the_game(self):
        if not ICON:
            self.skipTest("BUBBLETIDE_ICON is not set")
        game = self.start_game()
        self.addCleanup(game.kill)
        # Pixel for pixel the picture the build rendered: no file is read for it, and its
        # colours and transparency come through unchanged.
        width, height, pixels = read_png_rgba(ICON)
        icons = self.x.window_icons(self.window)
        self.assertEqual([icon[:2] for icon in icons], [(width, height)])
        self.assertTrue(icons[0][2] == pixels, f"the window's icon is not {ICON}")


class MissingAssetsTest(GameTestCase):
    # Still on a display: the font is only looked for once video and audio are up.
    def test_started_elsewhere_names_the_font_once_and_where_to_start(self):
        with tempfile.TemporaryDirectory() as elsewhere:
            game = self.x.launch([EXE], cwd=elsewhere)
            status = game.wait_exit(DEADLINE)
        if status < 0:
            self.fail(f"killed by {signal.Signals(-status).name}:\n{game.stderr()}")
        self.assertEqual(status, 1, game.stderr())
        # SDL's disk driver logs its own lines; the game's is the one with its name.
        own = [line for line in game.stderr().splitlines() if line.startswith("bubbletide:")]
        self.assertEqual(len(own), 1, game.stderr())
        font = os.path.join(os.path.realpath(elsewhere), "assets/NanumGothicCoding-Bold.ttf")
        self.assertEqual(
            own[0],
            f"bubbletide: cannot open {font}: No such file or directory; start the game from "
            "the repository root, where assets/ is, or run the one-file package",
        )


if __name__ == "__main__":
    unittest.main()
