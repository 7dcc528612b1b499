"""Proof of the web release zip on a game portal (tests/release/web_check runs it): the game
served from localhost in a frame of a portal's page served from 127.0.0.1, another site, as
portals show HTML5 games. In chromium (its DevTools input, which goes where the browser's
keyboard is) and in Firefox (in a window under Xvfb, a real mouse and keyboard through XTEST),
at 900 x 700 and at 640 x 480: a line tells the player to click; the click gives the game the
keyboard and starts nothing; SPACE then starts a round and never scrolls the portal; a click
on the portal's page leaves the round playing and brings the line back. In a sandboxed frame
(no storage, no service worker, no origin of its own) the game plays as well.

Environment: BUBBLETIDE_WEB_ZIP (the zip), E2E_SCREENSHOTS.
"""

import os
import shutil
import sys
import tempfile
import unittest

# First: it finds the end-to-end harness that browser.py uses.
from test_web_release import PageTestCase, game_screen  # noqa: I100
from browser import Chromium, element_box, hosting
from engines import Firefox, private_pulseaudio
from xsession import XSession

FRAMES = [(900, 700), (640, 480)]
# Frames the game's loop has run: they go on in the menu, which presents nothing.
LOOP_FRAMES = "__probe.works.length"
PRESSES = 5
# Above the frame, the portal's own: what a first click lands on to make the window the
# active one, as a player's browser window is before they click the game.
PORTAL_TOP = 100


def portal_page(directory, game_url, width, height, frame_attributes):
    """A portal's page in directory: a strip of its own, the game's frame, and much more
    page below, for SPACE to scroll were it given the key."""
    with open(os.path.join(directory, "index.html"), "w") as page:
        page.write(f"""<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Portal</title></head>
<body style="margin: 0; background: #eee">
<p style="height: {PORTAL_TOP}px; margin: 0">Games</p>
<iframe src="{game_url}" width="{width}" height="{height}" {frame_attributes}
        style="display: block; border: 0"></iframe>
<p style="height: 4000px">More games</p>
</body></html>
""")


class PortalTestCase(PageTestCase):
    def portal(self, width, height, frame_attributes='allow="fullscreen; autoplay"', **host):
        """The game's host on localhost and the portal's on 127.0.0.1; the portal's
        address."""
        game = self.enterContext(hosting(self.site, **host))
        directory = tempfile.mkdtemp(prefix="bubbletide-portal-")
        self.addCleanup(shutil.rmtree, directory, ignore_errors=True)
        portal_page(directory, game.url.replace("127.0.0.1", "localhost"), width, height,
                    frame_attributes)
        return self.enterContext(hosting(directory)).url

    def play_in_frame(self, page, frame, engine, click, press, fullscreen_offered=True,
                      click_away=None):
        """From the menu in the frame: the line about the click, a click that starts
        nothing, then SPACE, which starts a round and scrolls nothing; with click_away, a
        click on the portal's own page, after which the round plays on, seen, and the line
        is back."""
        frame.wait_for("__probe.first !== null", "the game's first frame")
        self.wait_for_canvas(f"{engine}-framed-menu", game_screen.menu_problems, view=frame)
        self.assertEqual(frame.evaluate(
            "[document.getElementById('click').hidden, "
            "document.getElementById('click').textContent, "
            "document.getElementById('fullscreen').hidden]"),
            [False, "Click the game, then press Space", not fullscreen_offered])
        frames = frame.evaluate(LOOP_FRAMES)
        click()
        frame.wait_for(f"{LOOP_FRAMES} > {frames} + 30", "30 frames after the click")
        self.wait_for_canvas(f"{engine}-clicked-menu", game_screen.menu_problems, view=frame)
        frame.wait_for("document.getElementById('click').hidden", "the line gone on a click")
        press()
        self.wait_for_canvas(f"{engine}-framed-round", game_screen.play_problems, view=frame)
        # Each read some frames after its press: a scroll would have begun by then.
        scrolled = []
        for _ in range(PRESSES):
            frames = frame.evaluate(LOOP_FRAMES)
            press()
            frame.wait_for(f"{LOOP_FRAMES} > {frames} + 10", "10 frames after a press")
            scrolled.append(page.evaluate("[scrollX, scrollY]"))
        print(f"\n{engine}: the portal scrolled to {scrolled}", file=sys.stderr)
        self.assertEqual(scrolled, [[0, 0]] * PRESSES)
        frame.wait_for("Module.SDL2.audioContext.state === 'running'", "sound in the frame")
        if click_away is not None:
            presents = frame.evaluate("__probe.presents.length")
            click_away()
            frame.wait_for("!document.getElementById('click').hidden", "the line back")
            frame.wait_for(f"__probe.presents.length > {presents} + 10",
                           "the round playing on out of focus")


class ChromiumPortalTest(PortalTestCase):
    def framed_in_chromium(self, width, height, **portal):
        url = self.portal(width, height, **portal)
        self.page = page = self.enterContext(Chromium()).page()
        # As a player's browser window is: the active one, which a headless browser's may
        # become late or never.
        page.call("Emulation.setFocusEmulationEnabled", enabled=True)
        page.watch_frames()
        page.open(url)
        left, top, shown_width, shown_height = element_box(page, "iframe")
        return page, page.frame(), (left + shown_width / 2, top + shown_height / 2)

    def test_a_click_gives_the_game_the_keyboard_and_space_never_scrolls_the_portal(self):
        for width, height in FRAMES:
            with self.subTest(frame=(width, height)):
                page, frame, centre = self.framed_in_chromium(width, height)
                self.play_in_frame(page, frame, f"chromium-{width}x{height}",
                                   lambda: page.click(*centre), page.press_space,
                                   click_away=lambda: page.click(200, PORTAL_TOP / 2))

    def test_a_sandboxed_frame_plays_without_storage_or_a_worker(self):
        # Scripts alone: no origin of its own, so no storage and no service worker, and no
        # fullscreen; the host lets such a page read its files.
        page, frame, centre = self.framed_in_chromium(
            *FRAMES[0], frame_attributes='sandbox="allow-scripts"', cors=True)
        self.play_in_frame(page, frame, "chromium-sandboxed", lambda: page.click(*centre),
                           page.press_space, fullscreen_offered=False)
        self.assertEqual(frame.evaluate("[origin, document.getElementById('error').hidden]"),
                         ["null", True])


class FirefoxPortalTest(PortalTestCase):
    def test_a_click_gives_the_game_the_keyboard_and_space_never_scrolls_the_portal(self):
        x = self.enterContext(XSession())
        sound = self.enterContext(private_pulseaudio())
        for width, height in FRAMES:
            with self.subTest(frame=(width, height)):
                url = self.portal(width, height)
                with Firefox(sound, x.display_name) as page:
                    page.open(url)
                    # The page's viewport on the screen, and the frame in it.
                    screen_left, screen_top = page.evaluate("[mozInnerScreenX, mozInnerScreenY]")
                    x.click(screen_left + 200, screen_top + PORTAL_TOP / 2)
                    page.wait_for("document.hasFocus()", "the window active")
                    left, top, shown_width, shown_height = element_box(page, "iframe")
                    centre = (screen_left + left + shown_width / 2,
                              screen_top + top + shown_height / 2)
                    self.play_in_frame(
                        page, page.frame(), f"firefox-{width}x{height}",
                        lambda: x.click(*centre), lambda: x.press_key(None, "space"),
                        click_away=lambda: x.click(screen_left + 200,
                                                   screen_top + PORTAL_TOP / 2))


if __name__ == "__main__":
    unittest.main()
