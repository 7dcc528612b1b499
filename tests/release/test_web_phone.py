"""Proof of the web release zip on phones and tablets, installed and offline (tests/release/
web_check runs it after test_web_release.py), served from 127.0.0.1 as a well-set host
serves it (packaging/web/serve.py) to Debian's headless chromium emulating a touch screen: a
tap is SPACE (a round starts, the fish kicks, the sound starts) and nothing else (no scroll,
no zoom; a mouse click is nothing); the canvas fills the screen in either orientation; the
page is installable, plays offline from its second visit on, takes a new build whole on the
next visit, and plays all the same where no service worker can keep it.

Environment: BUBBLETIDE_WEB_ZIP (the zip), BUBBLETIDE_ROOT (the repository root),
E2E_SCREENSHOTS.
"""

import contextlib
import gzip
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import unittest
import urllib.request
import zlib

import brotli

# First: it finds the end-to-end harness that browser.py uses.
from test_web_release import (DEADLINE, LOUD, ROOT, ZIP, PageTestCase, game_file, game_screen,
                              needs, unpacked)
from browser import Chromium, fish_fall, hosting, kicks_in, poll  # noqa: I100

PHONES = [(390, 844), (844, 390)]
# Kicked every half a second from half-way down, the fish stays clear of the top edge and of
# the floor; the kicks are all given well before the first column reaches it (in some 145
# frames).
KICKS = 3
FRAMES_BETWEEN_KICKS = 30

CANVAS_BOX = "(r => [r.left, r.top, r.right, r.bottom])(canvas.getBoundingClientRect())"
HINT_BOX = ("(r => [r.left, r.top, r.right, r.bottom])"
            "(document.getElementById('tap').getBoundingClientRect())")
PLAY_FRAMES = "__probe.track.filter(([top]) => top > 0).length"
# Frames the game's loop has run, each ended by its clock's sleep: they go on in the menu, which
# presents nothing after its first frame.
LOOP_FRAMES = "__probe.works.length"


def inside(box, width, height):
    left, top, right, bottom = box
    return left >= -0.5 and top >= -0.5 and right <= width + 0.5 and bottom <= height + 0.5


def apart(one, other):
    return (one[2] <= other[0] + 0.5 or other[2] <= one[0] + 0.5 or
            one[3] <= other[1] + 0.5 or other[3] <= one[1] + 0.5)


class PhoneTestCase(PageTestCase):
    def open_phone(self, width, height):
        self.url = self.enterContext(hosting(self.site)).url
        self.browser = self.enterContext(Chromium())
        self.page = self.browser.page()
        self.page.emulate_phone(width, height)
        self.page.open(self.url)
        self.wait_for_game()
        return self.page

    def frames_later(self, expression, frames):
        """Waits until `expression` counts `frames` more frames than it does now."""
        start = self.page.evaluate(expression)
        self.page.wait_for(f"{expression} >= {start + frames}", f"{frames} more frames")


class TapTest(PhoneTestCase):
    def test_a_tap_is_space_in_either_orientation(self):
        for width, height in PHONES:
            with self.subTest(screen=(width, height)):
                self.play_by_touch(width, height)

    def play_by_touch(self, width, height):
        page = self.open_phone(width, height)
        name = f"{width}x{height}"
        self.wait_for_canvas(f"{name}-menu", game_screen.menu_problems)
        canvas, hint = page.evaluate(CANVAS_BOX), page.evaluate(HINT_BOX)
        self.assertTrue(inside(canvas, width, height), canvas)
        self.assertTrue(inside(hint, width, height) and apart(canvas, hint), (canvas, hint))
        self.assertEqual(page.evaluate("Module.SDL2.audioContext.state"), "suspended")

        # Every SPACE the game is handed, down and up, as the window has it.
        page.evaluate("__probe.listen(), __probe.tracking = true, window.__keys = [], "
                      "['keydown', 'keyup'].forEach(type => addEventListener(type, "
                      "event => __keys.push(type + ' ' + event.code + ' ' + event.keyCode)))")
        started = page.evaluate("performance.now()")
        # Held on the round's first frame, and from there frame by frame to each kick, so that
        # every kick goes in at its frame, long before a column comes near, however slow the
        # machine: a tap; a finger put down and held; a second finger beside it. A finger held
        # kicks once, a new one once more.
        page.hold()
        page.tap(width / 2, height / 2)
        page.wait_held("the round's first frame")
        self.wait_for_canvas(f"{name}-round", game_screen.play_problems)
        page.wait_for("Module.SDL2.audioContext.state === 'running'", "sound after the tap")
        one, two = (width / 3, height / 3), (width * 2 / 3, height / 3)
        for kick, fingers in enumerate([[one], [one], [one, two]], 1):
            page.run_held(max(2, kick * FRAMES_BETWEEN_KICKS - page.evaluate(PLAY_FRAMES)))
            page.touch("touchStart", *fingers)
            if kick == 1:
                page.touch("touchEnd")
        page.run_held(10)
        page.touch("touchEnd")
        page.release()
        tops = [top for top, _ in page.evaluate("__probe.tracking = false, __probe.track")
                if top > 0]
        self.assertEqual(kicks_in(tops), KICKS, tops)
        unkicked = fish_fall(len(tops))[-1] + tops[0] - 250
        print(f"\n{name}: {KICKS} presses, {KICKS} kicks in {len(tops)} frames: the fish's top at "
              f"row {tops[-1]}, unkicked at {unkicked}", file=sys.stderr)
        self.assertLess(tops[-1], unkicked - 100)
        ended = page.evaluate("performance.now()")
        self.assertGreater(max(self.peaks(started, ended)), LOUD, "no sound in the round")

        # A burst of taps, a swipe and a pinch: the page neither scrolls nor zooms.
        for _ in range(12):
            page.tap(width / 2, height / 2)
        page.touch("touchStart", (width / 2, height * 0.8))
        for step in range(1, 11):
            page.touch("touchMove", (width / 2, height * (0.8 - step * 0.07)))
        page.touch("touchEnd")
        page.touch("touchStart", (width / 2 - 40, height / 2), (width / 2 + 40, height / 2))
        for step in range(1, 11):
            page.touch("touchMove", (width / 2 - 40 - 12 * step, height / 2 - 6 * step),
                       (width / 2 + 40 + 12 * step, height / 2 + 6 * step))
        page.touch("touchEnd")
        self.frames_later(LOOP_FRAMES, 10)
        # Each finger put down one press: the tap that started the round, the kicks' three,
        # the burst's twelve, the swipe's one and the pinch's two.
        down, up = "keydown Space 32", "keyup Space 32"
        self.assertEqual(page.evaluate("__keys"),
                         [down, up] + [down, up, down] + [up, down, up] + [down, up] * 13 +
                         [down, up, down, up])
        self.assertEqual(page.evaluate(
            "[scrollX, scrollY, visualViewport.scale, visualViewport.pageLeft, "
            "visualViewport.pageTop, getSelection().toString()]"), [0, 0, 1, 0, 0, ""])
        self.assertTrue(inside(page.evaluate(CANVAS_BOX), width, height))
        self.assert_console_clean()


class LayoutTest(PhoneTestCase):
    def test_canvas_fills_each_touch_screen_beside_the_line_about_taps(self):
        page = self.open_phone(*PHONES[0])
        self.assertEqual(page.evaluate("document.getElementById('tap').textContent"),
                         "Tap anywhere: a tap is the Space key")
        # Phones and tablets, upright and sideways: smaller and larger than the canvas.
        for width, height in [*PHONES, (1366, 1024), (1024, 1366), (1920, 1080)]:
            with self.subTest(screen=(width, height)):
                page.emulate_phone(width, height)
                canvas, hint = page.evaluate(CANVAS_BOX), page.evaluate(HINT_BOX)
                shown = (canvas[2] - canvas[0], canvas[3] - canvas[1])
                self.assertTrue(inside(canvas, width, height), canvas)
                self.assertTrue(inside(hint, width, height) and apart(canvas, hint),
                                (canvas, hint))
                self.assertAlmostEqual(shown[0] * 700 / 900, shown[1], delta=1)
                # As large as the screen lets it be, but for the line's room.
                self.assertGreater(shown[0] / 900, 0.9 * min(width / 900, height / 700), shown)


class MouseTest(PageTestCase):
    def test_a_mouse_click_on_the_menu_starts_nothing(self):
        page = self.open_page()
        self.wait_for_game()
        self.assertEqual(page.evaluate("getComputedStyle(document.getElementById('tap')).display"),
                         "none")
        page.click(640, 512)
        page.wait_for(f"{LOOP_FRAMES} > {page.evaluate(LOOP_FRAMES)} + 30",
                      "30 frames after the click")
        self.wait_for_canvas("after-click", game_screen.menu_problems,
                             game_screen.black_around_box_problems)


DECODERS = {None: lambda body: body, "gzip": gzip.decompress, "br": brotli.decompress}


def assert_sent_as(test, url, original, takes, coding, kind, keeping):
    """The file at url, asked for with Accept-Encoding: takes, comes as the original's bytes
    in that coding (None: as they are), of that type, with that Cache-Control."""
    request = urllib.request.Request(url, headers={"Accept-Encoding": takes} if takes else {})
    with urllib.request.urlopen(request) as reply:
        body = reply.read()
        headers = reply.headers
    test.assertEqual(headers.get("Content-Encoding"), coding)
    test.assertEqual(DECODERS[coding](body), original)
    test.assertEqual(headers.get("Content-Type"), kind)
    test.assertEqual(headers.get("Cache-Control"), keeping)


# (file, its type, how it comes to a browser that takes "gzip, br" / "gzip" / neither, and
# whether it is kept for good): the game's files as the release precompressed them, the
# page's others compressed as sent, the pictures as they are.
KEPT = "max-age=31536000, immutable"
HOSTED = [
    ("", "text/html; charset=utf-8", "gzip", "no-cache"),
    ("sw.js", "text/javascript", "gzip", "no-cache"),
    ("js", "text/javascript", "br", KEPT),
    ("wasm", "application/wasm", "br", KEPT),
    ("data", "application/octet-stream", "br", KEPT),
    ("manifest.webmanifest", "application/manifest+json", "gzip", None),
    ("icon-512.png", "image/png", None, None),
]


def hosted_cases(site):
    """HOSTED's files by their names on the site, with what each request is answered by."""
    for path, kind, best, keeping in HOSTED:
        name = game_file(site, path) if path in ("js", "wasm", "data") else path
        for takes in ("gzip, br", "gzip", ""):
            coding = (None if not takes or best is None else
                      "br" if best == "br" and "br" in takes else "gzip")
            yield name, kind, takes, coding, keeping


class HostingTest(unittest.TestCase):
    """The site as ./scripts/serve-web sends it, as a well-set host does: each file with its
    type, compressed where that saves something and the browser takes it (the game's files
    as the release precompressed them), the page and its worker asked for anew at every
    visit, the game's files, named by their contents, kept for good."""

    def test_types_compression_and_freshness(self):
        needs(ZIP, "BUBBLETIDE_WEB_ZIP is not set")
        site = unpacked(self)
        with hosting(site) as host:
            for name, kind, takes, coding, keeping in hosted_cases(site):
                with self.subTest(path=name, takes=takes):
                    with open(os.path.join(site, name or "index.html"), "rb") as file:
                        original = file.read()
                    assert_sent_as(self, host.url + name, original, takes, coding, kind,
                                   keeping)


NGINX = "/usr/sbin/nginx"
# Debian's nginx-light has gzip_static; brotli_static is the module a host loads beside it.
NGINX_MODULES = ["/usr/lib/nginx/modules/ngx_http_brotli_static_module.so"]
NGINX_ATTEMPTS = 3


def docs_nginx_block():
    """The nginx block of the hosting docs, exactly as they print it."""
    with open(os.path.join(ROOT, "docs", "hosting-the-web-release.md")) as docs:
        blocks = re.findall(r"^```nginx\n(.*?)^```$", docs.read(), flags=re.S | re.M)
    assert len(blocks) == 1, f"{len(blocks)} nginx blocks in the hosting docs, not one"
    return blocks[0]


def free_port():
    with contextlib.closing(socket.socket()) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


@contextlib.contextmanager
def nginx_serving(site, block):
    """Debian's nginx in the foreground, one process, on a port of 127.0.0.1, serving the site
    with the block in its server; yields the site's address. Another program may take the port
    between its choosing and nginx's start: then another one."""
    prefix = tempfile.mkdtemp(prefix="bubbletide-nginx-")
    try:
        for _ in range(NGINX_ATTEMPTS):
            port = free_port()
            config = os.path.join(prefix, "nginx.conf")
            with open(config, "w") as file:
                file.write("".join(f"load_module {module};\n" for module in NGINX_MODULES) +
                           f"daemon off;\nmaster_process off;\npid {prefix}/nginx.pid;\n"
                           f"error_log stderr;\nevents {{}}\nhttp {{\n"
                           f"access_log off;\n"
                           + "".join(f"{kind}_temp_path {prefix}/{kind};\n" for kind in
                                     ("client_body", "proxy", "fastcgi", "uwsgi", "scgi")) +
                           f"server {{\nlisten 127.0.0.1:{port};\nroot {site};\n{block}}}\n}}\n")
            checked = subprocess.run([NGINX, "-t", "-p", prefix, "-c", config, "-e", "stderr"],
                                     capture_output=True, text=True)
            assert checked.returncode == 0, f"nginx refuses the docs' block:\n{checked.stderr}"
            server = subprocess.Popen([NGINX, "-p", prefix, "-c", config, "-e", "stderr"],
                                      stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.PIPE, text=True, start_new_session=True)
            try:
                def answering():
                    if server.poll() is not None:
                        return "stopped"
                    with contextlib.suppress(OSError), socket.create_connection(
                            ("127.0.0.1", port), timeout=1):
                        return "up"
                    return None
                if poll(answering, DEADLINE, "nginx listening") == "up":
                    yield f"http://127.0.0.1:{port}/"
                    return
            finally:
                server.kill()
                log = server.communicate()[1]
            assert "Address already in use" in log, f"nginx stopped:\n{log}"
        raise AssertionError(f"no free port for nginx in {NGINX_ATTEMPTS} tries")
    finally:
        shutil.rmtree(prefix, ignore_errors=True)


class NginxTest(unittest.TestCase):
    """The hosting docs' nginx block, pasted as printed into a server of Debian's nginx, loads
    and serves the unpacked zip as serve-web does: types, freshness and the game's files
    precompressed."""

    def test_the_docs_block_serves_the_zip_as_serve_web_does(self):
        needs(ZIP and ROOT, "BUBBLETIDE_WEB_ZIP and BUBBLETIDE_ROOT are not set")
        site = unpacked(self)
        with nginx_serving(site, docs_nginx_block()) as url:
            for name, kind, takes, coding, keeping in hosted_cases(site):
                with self.subTest(path=name, takes=takes):
                    with open(os.path.join(site, name or "index.html"), "rb") as file:
                        original = file.read()
                    assert_sent_as(self, url + name, original, takes, coding, kind, keeping)


def solid_png(width, height, colour):
    """A PNG of width x height pixels of one opaque colour."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data)))
    rows = b"".join(b"\0" + bytes(colour) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2,
                                                               0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def paint_fish(site, colour):
    """The site rebuilt as with a fish picture of one colour: the picture put in place of the
    old one in the asset package (the same size, padded with a comment), and the build named
    anew."""
    with open(os.path.join(site, game_file(site, "js"))) as script:
        entry = re.search(r'"filename": ?"/assets/fish.png", ?"start": ?(\d+), ?"end": ?(\d+)',
                          script.read())
    start, end = int(entry.group(1)), int(entry.group(2))
    picture = solid_png(56, 40, colour)
    padding = end - start - len(picture) - 20
    comment = b"Comment\0" + b" " * padding
    picture = (picture[:-12] + struct.pack(">I", len(comment)) + b"tEXt" + comment +
               struct.pack(">I", zlib.crc32(b"tEXt" + comment)) + picture[-12:])
    assert len(picture) == end - start
    with open(os.path.join(site, game_file(site, "data")), "r+b") as package:
        package.seek(start)
        package.write(picture)
    return subprocess.run(
        [sys.executable, os.path.join(ROOT, "packaging", "web", "make_offline.py"), site,
         os.path.join(ROOT, "packaging", "web", "sw.js.in")],
        check=True, capture_output=True, text=True).stdout.strip()


def build_of(site):
    with open(os.path.join(site, "index.html")) as page:
        return re.search(r'const BUILD = "([0-9a-f]+)";', page.read()).group(1)


class OfflineTest(PageTestCase):
    RED = (255, 0, 0)

    def start_round(self, name, *checks):
        self.page.press_space()
        return self.wait_for_canvas(name, game_screen.play_problems, *checks)

    def red_fish_problems(self, image):
        rows = game_screen.fish_rows(image)
        if rows is None or image.pixel(278, (rows[0] + rows[1]) // 2) != self.RED:
            return ["no red fish"]
        return []

    def caches(self):
        return self.page.evaluate("caches.keys()")

    def test_the_game_plays_where_no_worker_can_keep_it(self):
        # A host that left the worker out, and a page that is not secure (a host by its name
        # over plain http), where a browser runs no worker at all.
        for case, worker, browser in [("no worker on the host", False, ()),
                                      ("not a secure page", True,
                                       ("--host-resolver-rules=MAP games.invalid 127.0.0.1",))]:
            with self.subTest(case):
                self.site = unpacked(self)
                if not worker:
                    os.remove(os.path.join(self.site, "sw.js"))
                with hosting(self.site) as site, Chromium(extra=browser) as chromium:
                    self.page = page = chromium.page()
                    url = site.url.replace("127.0.0.1", "games.invalid") if browser else site.url
                    page.open(url)
                    self.wait_for_game()
                    self.start_round(f"no-worker-{worker}")
                    self.assertEqual(page.evaluate("window.isSecureContext"), not browser)
                    self.assertTrue(page.evaluate("document.getElementById('error').hidden"))
                    # Nor an uncaught refusal.
                    self.assertEqual([text for level, text in page.console
                                      if level == "exception"], [])

    def test_a_host_that_sends_index_html_on_to_its_folder_plays_from_each_address(self):
        # As several static hosts do: index.html's address answered with a 301 to "./".
        site = self.enterContext(hosting(self.site, pretty_urls=True))
        self.page = page = self.enterContext(Chromium()).page()
        for visit in range(1, 4):
            with self.subTest(visit=visit):
                page.open(site.url + "index.html")
                self.wait_for_game()
                page.wait_for("navigator.serviceWorker.controller !== null",
                              "the service worker")
        self.start_round("redirected-third-visit")
        self.assertIn(("/index.html", 301), site.requests)
        page.call("Network.enable")
        page.call("Network.emulateNetworkConditions", offline=True, latency=0,
                  downloadThroughput=-1, uploadThroughput=-1)
        site.offline = True
        for address in ("", "index.html"):
            with self.subTest(offline=address):
                page.open(site.url + address)
                self.wait_for_game()
                self.start_round(f"redirected-offline-{address or 'folder'}")

    def test_a_page_kept_by_the_browser_meets_a_new_build_and_plays_it(self):
        # A host that lets browsers keep the page (Debian's nginx as it ships: they guess how
        # long), over plain http by its name, where no worker runs: after a new build is put
        # on it, the browser shows the page it kept, whose game files are gone.
        site = self.enterContext(hosting(self.site, page_kept_for=3600))
        chromium = self.enterContext(
            Chromium(extra=("--host-resolver-rules=MAP games.invalid 127.0.0.1",)))
        self.page = page = chromium.page()
        url = site.url.replace("127.0.0.1", "games.invalid")
        page.open(url)
        self.wait_for_game()
        first = build_of(self.site)
        rebuilt = unpacked(self)
        second = paint_fish(rebuilt, self.RED)
        site.directory = rebuilt
        site.requests.clear()
        page.open(url)

        def shown_build():
            with contextlib.suppress(RuntimeError):  # between the two pages
                return page.evaluate("__probe.first !== null && "
                                     "/const BUILD = \"([0-9a-f]+)\"/.exec("
                                     "document.documentElement.innerHTML)[1]")
            return None

        self.assertEqual(poll(shown_build, 20, "the game of a build"), second)
        self.start_round("kept-page-new-build", self.red_fish_problems)
        # The page first came from what the browser kept: the host was asked for its game's
        # files, and had none, before it was asked for the page.
        print(f"\nthe kept page of {first} met build {second}: {site.requests}", file=sys.stderr)
        before_the_page = site.requests[:[path for path, _ in site.requests].index("/")]
        self.assertIn(404, [status for _, status in before_the_page], site.requests)
        self.assertTrue(page.evaluate("document.getElementById('error').hidden"))

    def test_installable_kept_offline_and_replaced_whole_by_a_new_build(self):
        needs(ROOT, "BUBBLETIDE_ROOT is not set")
        site = self.enterContext(hosting(self.site))
        self.page = page = self.enterContext(Chromium()).page()
        page.open(site.url)
        self.wait_for_game()
        self.assertEqual(page.call("Page.getInstallabilityErrors")["installabilityErrors"], [])
        first = build_of(self.site)
        page.wait_for("navigator.serviceWorker.controller !== null", "the service worker")
        self.assertEqual(self.caches(), [f"bubbletide {site.url} {first}"])
        # The worker keeps what the page downloaded, the host asked at most whether it changed:
        # the game and its assets came down once.
        self.assertEqual(sorted(path for path, status in site.requests
                                if status == 200 and path.startswith("/bubbletide.")),
                         sorted("/" + game_file(self.site, extension)
                                for extension in ("data", "js", "wasm")))

        with self.subTest("second visit from the cache"):
            site.requests.clear()
            page.open(site.url)
            self.wait_for_game()
            self.start_round("second-visit")
            self.assertEqual([path for path, _ in site.requests
                              if path.startswith("/bubbletide.")], [])

        with self.subTest("offline"):
            page.call("Network.enable")
            page.call("Network.emulateNetworkConditions", offline=True, latency=0,
                      downloadThroughput=-1, uploadThroughput=-1)
            site.offline = True
            page.open(site.url)
            self.wait_for_game()
            self.wait_for_canvas("offline-menu", game_screen.menu_problems)
            self.start_round("offline-round")

        with self.subTest("a new build"):
            rebuilt = unpacked(self)
            second = paint_fish(rebuilt, self.RED)
            self.assertNotEqual(second, first)
            site.directory = rebuilt
            site.offline = False
            page.call("Network.emulateNetworkConditions", offline=False, latency=0,
                      downloadThroughput=-1, uploadThroughput=-1)
            page.open(site.url)
            self.wait_for_game()
            self.start_round("new-build", self.red_fish_problems)
            page.wait_for(f"(async () => (await caches.keys()).join() === "
                          f"'bubbletide {site.url} {second}')()", "the new build's cache alone")
            # And that is what plays offline from then on.
            site.offline = True
            page.open(site.url)
            self.wait_for_game()
            self.start_round("new-build-offline", self.red_fish_problems)


if __name__ == "__main__":
    unittest.main()
