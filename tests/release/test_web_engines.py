"""Proof of the web release zip in the engines besides chromium (tests/release/web_check runs
it after test_web_phone.py): WebKitGTK, the engine of every browser on an iPhone and an iPad,
and Firefox ESR (tests/release/engines.py), each shown the zip served from 127.0.0.1. In each
the page loads and shows the native game's menu, SPACE starts a round and its sound, a crash
brings the menu back and the console shows no error; in WebKit a tap starts the next round.
How many frames a second Firefox presents is the benchmark's figure (bench/web_probe.py).

Environment: BUBBLETIDE_WEB_ZIP (the zip), BUBBLETIDE_ROOT (the repository root),
BUBBLETIDE_EXE (the native development build, to compare with), E2E_SCREENSHOTS.
"""

import sys
import time
import unittest

# First: it finds the end-to-end harness that browser.py uses.
from test_web_release import NativeGame, PageTestCase, game_screen  # noqa: I100
from browser import serve
from engines import Firefox, WebKit, private_pulseaudio
from xsession import XSession


class EngineTestCase(PageTestCase):
    def play(self, page, engine):
        """The menu as the native game shows it, a round on SPACE with its sound, the menu
        after the crash; the page's times (ms) of the press and of the crash seen."""
        native = NativeGame.get()["menu"]
        page.open(self.url)
        self.wait_for_canvas(f"{engine}-menu", game_screen.menu_problems,
                             game_screen.black_around_box_problems)
        menu = page.first_frame()
        self.shot(f"{engine}-first-frame", menu)
        differing = [(x, y) for y in range(700) for x in range(900)
                     if menu.pixel(x, y) != native.pixel(x, y)]
        print(f"\n{engine}: the first menu frame against the native one: {len(differing)} pixels differ",
              file=sys.stderr)
        self.assertEqual(differing[:10], [])
        self.assertEqual(page.evaluate("Module.SDL2.audioContext.state"), "suspended")
        page.evaluate("__probe.countBuffers(), true")
        started = page.evaluate("performance.now()")
        page.press_space()
        self.wait_for_canvas(f"{engine}-round", game_screen.play_problems)
        page.wait_for("Module.SDL2.audioContext.state === 'running'", f"{engine}'s sound")
        self.wait_for_canvas(f"{engine}-crash", game_screen.crashed_menu_problems)
        return started, page.evaluate("performance.now()")

    def print_buffers(self, page, engine, rounds):
        """The audio buffers each round had, against those its length needs: a figure, not
        a bound (a busy machine delays them)."""
        counts = [page.evaluate(f"__probe.buffersIn({start}, {stop})") for start, stop in rounds]
        # The first round's sound starts with its press: what it lacks is the browser's
        # start of its sound output, the rest of the figure the rounding.
        first = page.evaluate(f"__probe.buffers.find((at) => at >= {rounds[0][0]}) - "
                              f"{rounds[0][0]}")
        print(f"\n{engine}: audio buffers filled in each round against its length's: "
              f"{', '.join(f'{got}/{needed}' for got, needed in counts)}; the first "
              f"{first:.0f} ms after the first press", file=sys.stderr)

class WebKitTest(EngineTestCase):
    def test_menu_round_sound_crash_and_a_tap_in_webkit(self):
        self.url = self.enterContext(serve(self.site))
        x = self.enterContext(XSession())
        self.page = page = self.enterContext(WebKit(x.display_name))
        first = self.play(page, "webkit")
        started = page.evaluate("performance.now()")
        page.tap(450, 350)
        self.wait_for_canvas("webkit-tapped-round", game_screen.play_problems)
        self.wait_for_canvas("webkit-tapped-crash", game_screen.crashed_menu_problems)
        self.print_buffers(page, "webkit", [first, (started, page.evaluate("performance.now()"))])
        self.assertEqual(page.errors(), [])
        self.assertTrue(page.evaluate("document.getElementById('error').hidden"))


class FirefoxTest(EngineTestCase):
    HIDDEN_SECONDS = 10
    FRAMES_BEFORE, FRAMES_AFTER = 5, 10

    def setUp(self):
        super().setUp()
        self.url = self.enterContext(serve(self.site))
        sound = self.enterContext(private_pulseaudio())
        self.page = self.enterContext(Firefox(sound))

    def test_menu_round_sound_and_crash_in_firefox(self):
        page = self.page
        self.print_buffers(page, "firefox", [self.play(page, "firefox")])
        self.assertEqual(page.errors(), [])

    def test_a_round_shown_again_goes_on_only_with_its_sound(self):
        """Firefox takes nearly two seconds to run a page's sound again: the round waits."""
        page = self.page
        page.open(self.url)
        self.wait_for_canvas("firefox-hidden-menu", game_screen.menu_problems)
        page.hold()
        page.press_space()
        page.wait_held("the round's first frame")
        page.wait_for("Module.SDL2.audioContext.state === 'running'", "firefox's sound")
        page.run_held(self.FRAMES_BEFORE)
        left = page.evaluate("__probe.presents.length")
        with page.hidden():
            page.release()
            time.sleep(self.HIDDEN_SECONDS)
            # Suspended by now: its clock stands where the sound stopped.
            stopped = page.evaluate("[__probe.presents.length, "
                                    "Module.SDL2.audioContext.currentTime]")
        shown = page.evaluate("performance.now()")
        page.hold(self.FRAMES_AFTER)
        page.wait_held(f"{self.FRAMES_AFTER} frames after the page came back")
        page.release()
        first_back, clock = page.evaluate(f"[__probe.presents[{left}], __probe.clocks[{left}]]")
        print(f"\nfirefox: shown again, the round's next frame {first_back - shown:.0f} ms "
              f"later, its sound {1000 * (clock - stopped[1]):.0f} ms on", file=sys.stderr)
        self.assertEqual(stopped[0], left)
        self.assertGreater(clock, stopped[1])
        self.assertEqual(page.errors(), [])


if __name__ == "__main__":
    unittest.main()
