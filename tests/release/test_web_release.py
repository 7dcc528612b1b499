"""Proof of the web release zip, dist/bubbletide-web.zip (tests/release/web_check builds it
and runs this): what it holds, and, unpacked and served from 127.0.0.1 to Debian's headless
chromium, that the page plays as the native game does: the same first menu frame, SPACE
without a click, the fish and the first column frame by frame, sound from the first SPACE on,
a crash, the next round, and its fatal errors on the page. How many frames a second it
presents beside the native game is the benchmark's figure (bench/web_probe.py): a matter of
time, which a busy machine moves.

Environment: BUBBLETIDE_WEB_ZIP (the zip), BUBBLETIDE_ROOT (the repository root),
BUBBLETIDE_EXE (the native development build, to compare with), E2E_SCREENSHOTS.
"""

import gzip
import hashlib
import json
import os
import re
import shutil
import struct
import sys
import tempfile
import time
import unittest
import zipfile

import brotli

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

import game_screen  # noqa: E402
import test_game  # noqa: E402
import test_windows_release  # noqa: E402
from browser import Chromium, accessible, element_box, fish_fall, kicks_in, serve  # noqa: E402
from xsession import XSession, poll  # noqa: E402

ZIP = os.environ.get("BUBBLETIDE_WEB_ZIP", "")
ROOT = os.environ.get("BUBBLETIDE_ROOT", "")
EXE = os.environ.get("BUBBLETIDE_EXE", "")
SCREENSHOTS = test_game.SCREENSHOTS
DEADLINE = test_game.DEADLINE

# The stack's licences as in the Windows zip, and emscripten's runtime instead of MinGW-w64's.
LICENCES = {name: phrase for name, phrase in test_windows_release.LICENCES.items()
            if not name.startswith("mingw")}
LICENCES["emscripten-runtime.txt"] = "Files:"
# The game's files each named by its contents: the first 16 hex digits of its SHA-256.
GAME_FILES = ("data", "js", "wasm")
PRECOMPRESSED = {"br": brotli.decompress, "gz": gzip.decompress}
SITE = sorted([f"bubbletide.@.{extension}{packed}" for extension in GAME_FILES
               for packed in ["", *(f".{kind}" for kind in PRECOMPRESSED)]] + [
    "icon-192.png", "icon-512.png", "icon.png", "index.html", "manifest.webmanifest", "sw.js"])

# A sample this loud is sound; below SILENCE, silence.
LOUD = 0.01
SILENCE = 1e-4


def game_file(site, extension):
    """The name of the site's game file of that extension."""
    return next(name for name in os.listdir(site)
                if re.fullmatch(r"bubbletide\.[0-9a-f]{16}\." + extension, name))


def needs(setting, why):
    if not setting:
        raise unittest.SkipTest(why)


def unpacked(test):
    """The zip unpacked into a scratch directory, removed after the test."""
    scratch = tempfile.mkdtemp(prefix="bubbletide-web-")
    test.addCleanup(shutil.rmtree, scratch, ignore_errors=True)
    with zipfile.ZipFile(ZIP) as archive:
        archive.extractall(scratch)
    return scratch


class ContentsTest(unittest.TestCase):
    def setUp(self):
        needs(ZIP and ROOT, "BUBBLETIDE_WEB_ZIP and BUBBLETIDE_ROOT are not set")
        self.archive = self.enterContext(zipfile.ZipFile(ZIP))
        self.names = self.archive.namelist()

    def test_page_game_assets_and_licences_at_the_root(self):
        at_root = [name for name in self.names if "/" not in name]
        self.assertEqual(sorted(re.sub(r"\.[0-9a-f]{16}\.", ".@.", name) for name in at_root),
                         SITE)
        for name in at_root:
            if not name.startswith("bubbletide."):
                continue
            with self.subTest(named_by_contents=name):
                _, digits, extension, *packed = name.split(".")
                contents = self.archive.read(name)
                if packed:
                    contents = PRECOMPRESSED[packed[0]](contents)
                    self.assertEqual(contents,
                                     self.archive.read(f"bubbletide.{digits}.{extension}"))
                self.assertEqual(digits, hashlib.sha256(contents).hexdigest()[:16])
        self.assertEqual([name for name in self.names if "/" in name and
                          not name.startswith("LICENSES/")], [])
        for name in os.listdir(os.path.join(ROOT, "LICENSES")):
            with self.subTest(file=name), open(os.path.join(ROOT, "LICENSES", name), "rb") as file:
                self.assertEqual(self.archive.read("LICENSES/" + name), file.read())
        with open(os.path.join(ROOT, "LICENSE"), "rb") as licence:
            self.assertEqual(self.archive.read("LICENSES/MIT-Bubbletide.txt"), licence.read())
        for name, phrase in LICENCES.items():
            with self.subTest(licence=name):
                self.assertIn(phrase, self.archive.read("LICENSES/" + name).decode())
        page = self.archive.read("index.html").decode()
        self.assertIn("<title>Bubbletide</title>", page)
        self.assertNotIn("@", re.sub(r"<!--.*?-->", "", page, flags=re.S).replace("@media", ""))
        # The icons each the size it says it is: PNGs, their width and height in the header.
        manifest = json.loads(self.archive.read("manifest.webmanifest"))
        self.assertEqual((manifest["name"], manifest["short_name"]), ("Bubbletide", "Bubbletide"))
        icons = [("icon.png", "64x64")] + [(icon["src"], icon["sizes"])
                                           for icon in manifest["icons"]]
        self.assertEqual([size for _, size in icons], ["64x64", "192x192", "512x512"])
        for name, size in icons:
            with self.subTest(icon=name):
                png = self.archive.read(name)
                self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
                self.assertEqual("%dx%d" % struct.unpack(">II", png[16:24]), size)

    def test_entries_are_sorted_alike_in_time_and_carry_no_system_attributes(self):
        test_windows_release.assert_packed_alike(self, self.archive)


class NativeGame:
    """What the native development build shows under Xvfb: its first menu frame, taken
    once."""

    measured = {}

    @classmethod
    def get(cls):
        if not cls.measured:
            needs(EXE and ROOT, "BUBBLETIDE_EXE and BUBBLETIDE_ROOT are not set")
            with XSession() as x:
                game = x.launch([EXE], cwd=ROOT)
                window = x.wait_for_window(test_game.TITLE, DEADLINE, program=game)
                x.wait_for_picture(window, game_screen.menu_problems, "native first menu")
                cls.measured["menu"] = x.screenshot(window)
        return cls.measured


class PageTestCase(unittest.TestCase):
    """Each test: the zip unpacked, served on 127.0.0.1, and a headless chromium showing it."""

    width, height = 1280, 1024

    def setUp(self):
        needs(ZIP, "BUBBLETIDE_WEB_ZIP is not set")
        os.makedirs(SCREENSHOTS, exist_ok=True)
        self.site = unpacked(self)

    def open_page(self, extra=()):
        self.url = self.enterContext(serve(self.site))
        self.browser = self.enterContext(Chromium(self.width, self.height, extra))
        self.page = self.browser.page()
        self.page.open(self.url)
        return self.page

    def shot(self, name, image):
        path = os.path.join(SCREENSHOTS, f"{type(self).__name__}-{name}.png")
        image.save_png(path)
        return path

    def wait_for_canvas(self, name, *checks, view=None):
        """Waits until every check finds nothing wrong with what the canvas shows (of the
        page, or of the view given: a frame)."""
        last = {}

        def right():
            last["image"] = (view or self.page).canvas_image()
            last["problems"] = [p for check in checks for p in check(last["image"])]
            return not last["problems"]

        try:
            poll(right, DEADLINE, f"{name} picture")
        except AssertionError:
            self.fail(f"{name}: {'; '.join(last['problems'])} "
                      f"(see {self.shot(name, last['image'])})")
        self.shot(name, last["image"])
        return last["image"]

    def wait_for_game(self):
        self.page.wait_for("__probe.first !== null", "the game's first frame")

    def assert_console_clean(self):
        """No error or warning in the console, but the browser's notice that SDL's sound
        goes out through a ScriptProcessorNode, which it calls deprecated."""
        self.page.pump()
        ours = [(level, text) for level, text in self.page.console
                if level in ("error", "warning", "exception", "assert")
                and not text.startswith("deprecation: The ScriptProcessorNode is deprecated.")]
        self.assertEqual(ours, [])

    def peaks(self, start, stop):
        """The loudest samples the game's audio sent out between two page times (ms)."""
        return [peak for at, peak in self.page.evaluate("__probe.peaks")
                if start <= at < stop]


class RoundTest(PageTestCase):
    def test_menu_round_crash_and_next_round_as_the_native_game(self):
        native = NativeGame.get()
        page = self.open_page()
        self.wait_for_game()
        self.wait_for_canvas("first-menu", game_screen.menu_problems,
                             game_screen.black_around_box_problems)
        self.assertEqual(page.evaluate("document.title"), "Bubbletide")

        with self.subTest("first menu frame"):
            first = page.first_frame()
            self.shot("first-frame", first)
            # The prompt's anti-aliased text too: the game blends text itself, channel by
            # channel, whatever order the canvas keeps its channels in.
            differing = [(x, y) for y in range(700) for x in range(900)
                         if first.pixel(x, y) != native["menu"].pixel(x, y)]
            print(f"\nfirst menu frame against the native one: {len(differing)} pixels differ",
                  file=sys.stderr)
            self.assertEqual(differing[:10], [])

        self.assertEqual(page.evaluate("Module.SDL2.audioContext.state"), "suspended")
        page.evaluate("__probe.listen(), __probe.tracking = true")
        started = page.evaluate("performance.now()")
        page.press_space()
        self.wait_for_canvas("round-start", game_screen.play_problems)
        self.assertEqual(page.evaluate("Module.SDL2.audioContext.state"), "running")
        self.assertEqual(page.evaluate("[scrollX, scrollY]"), [0, 0])

        self.wait_for_canvas("crash", game_screen.crashed_menu_problems)
        crashed = page.evaluate("__probe.tracking = false, performance.now()")
        track = page.evaluate("__probe.track")
        time.sleep(1.5)
        with self.subTest("sound"):
            self.assertGreater(max(self.peaks(started + 300, crashed - 300)), LOUD,
                               "no sound during the round")
            self.assertLess(max(self.peaks(crashed + 300, crashed + 1300)), SILENCE,
                            "sound after the crash")
        with self.subTest("fish and first column, frame by frame"):
            self.check_track(track)

        # From the press on: the round's music starts there, and a slow look at the canvas
        # may come after the round has ended.
        again = page.evaluate("performance.now()")
        page.press_space()
        self.wait_for_canvas("next-round", game_screen.play_problems)
        poll(lambda: any(p > LOUD for p in self.peaks(again, again + 5000)), DEADLINE,
             "sound in the next round")
        self.assert_console_clean()

    def check_track(self, track):
        """The play frames' fish tops fall as the fish falls without kicks; the first
        column's left edge moves 4 pixels a frame."""
        # Menu frames before the round show black at the fish's place: top row 0.
        play = [(top, edge) for top, edge in track if top > 0]
        self.assertGreater(len(play), 60, track)
        tops = [top for top, _ in play]
        offset = tops[0] - 250
        fall = fish_fall(len(tops) + 1)
        expected = next((fall[start:start + len(tops)] for start in (1, 0)
                         if [t - offset for t in tops] == fall[start:start + len(tops)]), None)
        self.assertIsNotNone(expected, f"fish tops {tops} against {fall}")
        edges = [edge for _, edge in play if edge > 334]
        self.assertGreater(len(edges), 20, play)
        steps = {a - b for a, b in zip(edges, edges[1:])}
        self.assertEqual(steps, {4}, edges)
        print(f"{len(tops)} play frames: the fish fell as it should; the column came in at "
              f"4 pixels a frame for {len(edges)} frames", file=sys.stderr)


class HiddenPageTest(PageTestCase):
    """Left for another tab mid-round, the page holds the game and its sound, however long;
    back, the round goes on from the frame it was left at, with its music."""

    HIDDEN_SECONDS = 10
    FRAMES_BEFORE, FRAMES_AFTER = 20, 30

    def test_a_hidden_page_holds_the_round_and_its_sound(self):
        page = self.open_page()
        self.wait_for_game()
        page.evaluate("__probe.listen(), __probe.tracking = true")
        page.hold()
        page.press_space()
        page.wait_held("the round's first frame")
        page.run_held(self.FRAMES_BEFORE)
        state = ("[__probe.presents.length, __probe.works.length, "
                 "Module.SDL2.audioContext.state, Module.SDL2.audioContext.currentTime]")
        left = page.evaluate(state)
        self.assertEqual(left[2], "running")
        with page.hidden():
            # Free to run, as far as the probe goes: only the page holds it now.
            page.release()
            time.sleep(self.HIDDEN_SECONDS)
            hidden = page.evaluate(state)
        print(f"\nhidden for {self.HIDDEN_SECONDS} s: {hidden[0] - left[0]} presents, "
              f"{hidden[1] - left[1]} frames, {hidden[3] - left[3]:.3f} s of sound played",
              file=sys.stderr)
        self.assertEqual((hidden[0], hidden[1], hidden[2]), (left[0], left[1], "suspended"))
        self.assertLess(hidden[3] - left[3], 0.1)
        back = page.evaluate("performance.now()")
        page.hold(self.FRAMES_AFTER)
        page.wait_held(f"{self.FRAMES_AFTER} frames after the page came back")
        page.release()
        track = [(top, edge) for top, edge in page.evaluate("__probe.track") if top > 0]
        # Every frame follows from the one before, across the time away as anywhere: the
        # fish sinking (no kick) and the column coming in 4 pixels a frame.
        self.assertEqual(kicks_in([top for top, _ in track]), 0, track)
        edges = [edge for _, edge in track if edge > 334]
        self.assertGreater(len(edges), self.FRAMES_BEFORE + 10, track)
        self.assertEqual({a - b for a, b in zip(edges, edges[1:])}, {4}, edges)
        self.assertEqual(page.evaluate("Module.SDL2.audioContext.state"), "running")
        poll(lambda: any(p > LOUD for p in self.peaks(back, back + 5000)), DEADLINE,
             "the round's music after the page came back")


class PageTest(PageTestCase):
    """A progress bar until the game is in; then the canvas centred, the largest box of its
    aspect that the viewport holds, smaller or larger than its own size. SPACE scrolls
    nothing; the browser's shortcuts stay the browser's."""

    def test_canvas_size_and_place_in_each_viewport(self):
        page = self.open_page()
        self.wait_for_game()
        for width, height, shown in [(1280, 1024, (1280, 996)), (1920, 1080, (1389, 1080)),
                                     (2560, 1440, (1851, 1440)), (900, 700, (900, 700)),
                                     (640, 400, (514, 400)), (450, 900, (450, 350))]:
            with self.subTest(viewport=(width, height)):
                page.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                          deviceScaleFactor=1, mobile=False)
                box = page.evaluate(
                    "(r => [r.left, r.top, r.width, r.height])"
                    "(document.getElementById('canvas').getBoundingClientRect())")
                self.assertAlmostEqual(box[2], shown[0], delta=1)
                self.assertAlmostEqual(box[3], shown[1], delta=1)
                self.assertAlmostEqual(box[0], (width - box[2]) / 2, delta=1)
                self.assertAlmostEqual(box[1], (height - box[3]) / 2, delta=1)
                page.press_space()
                self.assertEqual(page.evaluate("[scrollX, scrollY]"), [0, 0])
        self.assert_console_clean()

    def test_fullscreen_on_its_control_and_the_canvas_as_large_as_the_screen_holds(self):
        page = self.open_page(("--screen-info={0,0 2560x1440}",))
        self.wait_for_game()
        control = "document.getElementById('fullscreen')"

        def press_control():
            left, top, width, height = element_box(page, "#fullscreen")
            page.click(left + width / 2, top + height / 2)

        self.assertFalse(page.evaluate(f"{control}.hidden"))
        press_control()
        page.wait_for("document.fullscreenElement !== null && innerWidth === screen.width",
                      "the page in fullscreen")
        width, height = page.evaluate("[innerWidth, innerHeight]")
        box = element_box(page, "canvas")
        print(f"\nin fullscreen: the canvas {box[2]:.1f} x {box[3]:.1f} in {width} x {height}",
              file=sys.stderr)
        self.assertAlmostEqual(box[2], min(width, height * 9 / 7), delta=1)
        self.assertAlmostEqual(box[3], min(height, width * 7 / 9), delta=1)
        # SPACE is the game's, there as anywhere: it starts a round and leaves fullscreen be.
        page.press_space()
        self.wait_for_canvas("fullscreen-round", game_screen.play_problems)
        self.assertEqual(page.evaluate(f"[document.fullscreenElement !== null, "
                                       f"{control}.getAttribute('aria-label')]"),
                         [True, "Leave full screen"])
        press_control()
        page.wait_for("document.fullscreenElement === null", "fullscreen left")

    def control_state(self):
        """The fullscreen control: whether it is seen, and whether its box meets the canvas's."""
        seen = self.page.evaluate("(c => !c.hidden && getComputedStyle(c).visibility === "
                                  "'visible')(document.getElementById('fullscreen'))")
        left, top, width, height = element_box(self.page, "#fullscreen")
        c_left, c_top, c_width, c_height = element_box(self.page, "canvas")
        meets = (left < c_left + c_width and c_left < left + width and
                 top < c_top + c_height and c_top < top + height)
        return seen, meets

    def test_the_fullscreen_control_is_never_over_a_round(self):
        """Where the window has no room beside the canvas (a portal's frame of its own size),
        the control is in the menu, out of the way in a round; where it has, always there."""
        page = self.open_page()
        self.wait_for_game()
        for width, height, covers in [(900, 700, True), (1920, 1080, False)]:
            with self.subTest(viewport=(width, height)):
                page.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                          deviceScaleFactor=1, mobile=False)
                self.wait_for_canvas(f"control-menu-{width}", game_screen.menu_problems)
                self.assertEqual(self.control_state(), (True, covers))
                page.hold()
                page.press_space()
                page.wait_held("the round's first frame")
                self.assertEqual(self.control_state(), (not covers, covers))
                page.release()
                self.wait_for_canvas(f"control-crash-{width}", game_screen.crashed_menu_problems)
                self.assertEqual(self.control_state(), (True, covers))

    def press_key(self, key, code, number, text=None):
        """A key down and up, as a keyboard sends it (with the text it types, if any)."""
        typed = {} if text is None else {"text": text}
        for kind, extra in (("keyDown", typed), ("keyUp", {})):
            self.page.call("Input.dispatchKeyEvent", type=kind, key=key, code=code,
                           windowsVirtualKeyCode=number, nativeVirtualKeyCode=number, **extra)

    def test_tab_reaches_the_control_enter_presses_it_and_space_stays_the_games(self):
        page = self.open_page(("--screen-info={0,0 2560x1440}",))
        self.wait_for_game()
        self.press_key("Tab", "Tab", 9)
        self.assertEqual(page.evaluate("document.activeElement.id"), "fullscreen")
        self.press_key("Enter", "Enter", 13, "\r")
        page.wait_for("document.fullscreenElement !== null && innerWidth === screen.width",
                      "the page in fullscreen")
        # The screen has room beside the canvas: the control stays, with the keyboard, and
        # SPACE on it is the game's, which leaves fullscreen be.
        page.press_space()
        self.wait_for_canvas("space-on-the-control", game_screen.play_problems)
        self.assertEqual(page.evaluate("[document.activeElement.id, "
                                       "document.fullscreenElement !== null]"),
                         ["fullscreen", True])

    def test_the_canvas_is_named_for_a_screen_reader(self):
        page = self.open_page()
        self.wait_for_game()
        self.assertIn(("image", "Bubbletide: press Space to swim up between the columns"),
                      [(role, name) for role, name, _ in accessible(page)])
        self.assertIn(("button", "Full screen"),
                      [(role, name) for role, name, _ in accessible(page)])

    def test_a_progress_bar_while_downloading_then_the_game(self):
        self.url = self.enterContext(serve(self.site))
        page = self.enterContext(Chromium()).page()
        # About 3 s for the download: long enough to watch the bar grow.
        page.call("Network.enable")
        page.call("Network.emulateNetworkConditions", offline=False, latency=0,
                  downloadThroughput=2_000_000, uploadThroughput=-1)
        page.open(self.url)
        widths = []

        def loaded():
            shown, width = page.evaluate(
                "[!document.getElementById('canvas').hidden, "
                "parseFloat(document.getElementById('bar').style.width || '0')]")
            if not shown:
                widths.append(width)
            return shown

        poll(loaded, DEADLINE, "the game after the download")
        self.assertEqual(widths, sorted(widths))
        self.assertTrue(any(0 < width < 100 for width in widths), widths)
        self.assertTrue(page.evaluate("document.getElementById('loading').hidden"))

    def test_browser_shortcuts_stay_the_browsers(self):
        page = self.open_page()
        self.wait_for_game()
        # Reload, zoom, back: a key press that the page cancelled would never reach the
        # browser. SPACE, the game's key, the game takes: its keypress, which would scroll.
        for event, key, code, modifier, kept in [
                ("keydown", "r", "KeyR", "ctrlKey", True),
                ("keydown", "=", "Equal", "ctrlKey", True),
                ("keydown", "F5", "F5", None, True),
                ("keydown", "ArrowLeft", "ArrowLeft", "altKey", True),
                ("keydown", "w", "KeyW", "metaKey", True),
                ("keypress", " ", "Space", None, False)]:
            with self.subTest(event=event, key=key, modifier=modifier):
                flags = f", {modifier}: true" if modifier else ""
                self.assertEqual(page.evaluate(
                    f"window.dispatchEvent(new KeyboardEvent('{event}', {{key: '{key}', "
                    f"code: '{code}', cancelable: true, bubbles: true{flags}}}))"), kept)


class FatalErrorTest(PageTestCase):
    """A missing or damaged asset package, or a damaged asset in it: the line on the page in
    place of the canvas, and the game stopped."""

    def break_site(self, how):
        data = os.path.join(self.site, game_file(self.site, "data"))
        # Its precompressed copies, which a host would send in its place, go with it.
        for kind in PRECOMPRESSED:
            os.remove(f"{data}.{kind}")
        if how == "missing package":
            os.remove(data)
        elif how == "truncated package":
            os.truncate(data, os.path.getsize(data) // 2)
        elif how == "damaged font":
            with open(os.path.join(self.site, game_file(self.site, "js"))) as script:
                entry = re.search(r'"filename": ?"/assets/NanumGothicCoding-Bold.ttf", ?'
                                  r'"start": ?(\d+), ?"end": ?(\d+)', script.read())
            start, end = int(entry.group(1)), int(entry.group(2))
            with open(data, "r+b") as package:
                package.seek(start)
                package.write(bytes(end - start))

    def test_each_fault_shows_its_line_in_place_of_the_canvas(self):
        for how, line in [
            ("missing package", "bubbletide: cannot download bubbletide.@.data: 404 "),
            ("truncated package", "bubbletide: bubbletide.@.data is damaged: "),
            ("damaged font", "bubbletide: cannot open /assets/NanumGothicCoding-Bold.ttf"),
        ]:
            with self.subTest(how):
                self.site = unpacked(self)
                self.break_site(how)
                with serve(self.site) as url, Chromium() as browser:
                    page = browser.page()
                    page.open(url)
                    shown = page.wait_for(
                        "!document.getElementById('error').hidden && "
                        "document.getElementById('error').textContent", "the error line")
                    print(f"\n{how}: {shown}", file=sys.stderr)
                    self.assertTrue(re.sub(r"\.[0-9a-f]{16}\.", ".@.", shown).startswith(line),
                                    shown)
                    self.assertEqual(shown.count("\n"), 0)
                    # Announced: an alert of the page, as a screen reader has it.
                    self.assertIn(shown, [text for role, _, text in accessible(page)
                                          if role == "alert"])
                    self.assertTrue(page.evaluate("document.getElementById('canvas').hidden"))
                    self.assertTrue(page.evaluate(
                        "document.getElementById('loading').hidden"))
                    # Stopped: no frame comes after the error.
                    presents = page.evaluate("__probe.presents.length")
                    time.sleep(0.5)
                    self.assertEqual(page.evaluate("__probe.presents.length"), presents)


if __name__ == "__main__":
    unittest.main()
