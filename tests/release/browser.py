"""Plays the web release in Debian's headless chromium, for its proof and the benchmark.

serve() serves a directory on 127.0.0.1 only, as ./scripts/serve-web does (hosting() too, as
a Site that can go offline or change its files); Chromium starts a headless chromium with a
profile of its own and always ends it; its Page is driven through the DevTools protocol over
a websocket (Debian's python3-websocket). PROBE, put into the page before its own scripts,
watches the game's presents (SDL puts each area a frame changed on the canvas) and
its sleeps (each frame's SDL_Delay is a setTimeout) and the sound's clock at each present, and
measures what the game plays.
"""

import base64
import contextlib
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

import websocket

from xsession import Image, poll

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "packaging", "web"))
import serve as serve_web  # noqa: E402

DEADLINE = 20.0
CHROMIUM = "/usr/bin/chromium"
# A longer wait between two presents is the menu, which presents nothing after its first frame.
MENU_GAP_MS = 100.0


def presents_a_second_of_play(times_ms):
    """Presents a second while the game played, from the times of its presents (ms): the waits
    between them, those of the menu left out."""
    play = [later - earlier for earlier, later in zip(times_ms, times_ms[1:])
            if later - earlier < MENU_GAP_MS]
    return len(play) / sum(play) * 1000 if play else 0.0


PROBE = r"""
(() => {
  const probe = window.__probe = {
    presents: [], clocks: [], first: null, tracking: false, track: [], works: [], puts: [],
    peaks: [], latest: null,
  };
  // The game's sound clock, which moves only while its sound runs.
  const soundClock = () => {
    const context = window.Module && Module.SDL2 && Module.SDL2.audioContext;
    return context ? context.currentTime : null;
  };
  const SEA = [80, 180, 220], GROUND = [140, 120, 40], DARK = [70, 60, 20];
  const same = (d, at, c) => d[at] === c[0] && d[at + 1] === c[1] && d[at + 2] === c[2];
  // The fish's top row (columns 240-315, not scenery) and the left edge of the leftmost
  // column right of the fish (rows 80-640, not sea): what a test follows frame by frame.
  function follow(d) {
    let top = -1;
    for (let y = 0; y < 700 && top < 0; ++y) {
      const c = y >= 653 ? GROUND : y >= 649 ? DARK : SEA;
      for (let x = 240; x < 316; ++x) {
        if (!same(d, (y * 900 + x) * 4, c)) { top = y; break; }
      }
    }
    let edge = -1;
    for (let y = 80; y < 640; y += 8) {
      for (let x = 330; x < 900; ++x) {
        if (!same(d, (y * 900 + x) * 4, SEA)) {
          if (edge < 0 || x < edge) edge = x;
          break;
        }
      }
    }
    return [top, edge];
  }
  // A present puts each area the frame changed, every one of them copied into the one image
  // before the first is put: the present is counted and read at its first put, and its time
  // is that of all its puts. It ends where SDL hands the browser its turn (below).
  const put = CanvasRenderingContext2D.prototype.putImageData;
  let putting = null;
  CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
    const now = performance.now();
    if (putting === null) {
      putting = 0;
      probe.presents.push(now);
      probe.clocks.push(soundClock());
      if (probe.first === null) probe.first = [now, new Uint8Array(image.data)];
      probe.latest = image;
      if (probe.tracking) probe.track.push(follow(image.data));
    }
    put.call(this, image, ...rest);
    putting += performance.now() - now;
  };
  // A frame's own work: the time the page runs between the frame clock's sleeps. SDL also
  // hands the browser its turn after each present, a sleep of 0 ms, which is not work.
  const later = window.setTimeout;
  let awake = null, work = 0;
  // The game held, as a test holds the native game with SIGSTOP: hold(n) lets it present n
  // more frames and stops it at the turn it hands the browser after the last, until
  // release(); release(n) lets n more through and holds it again. Keys and touches sent
  // meanwhile wait in SDL's queue for its next frame, so a busy machine cannot make a test
  // miss its moment.
  let presentsLeft = null, waiting = null;
  probe.hold = (presents = 1) => { presentsLeft = presents; };
  probe.held = () => waiting !== null;
  probe.release = (presents = null) => {
    presentsLeft = presents;
    const next = waiting;
    waiting = null;
    if (next !== null) next();
  };
  window.setTimeout = function (callback, delay, ...rest) {
    let stop = false;
    if (putting !== null) {
      probe.puts.push(putting);
      putting = null;
      stop = presentsLeft !== null && --presentsLeft <= 0;
    }
    if (awake !== null) work += performance.now() - awake;
    awake = null;
    if (delay > 0) {
      probe.works.push(work);
      work = 0;
    }
    const run = function (...args) {
      awake = performance.now();
      return callback.apply(this, args);
    };
    if (stop) {
      waiting = () => later.call(window, run, delay, ...rest);
      return 0;
    }
    return later.call(window, run, delay, ...rest);
  };
  // Each buffer the game's audio node fills: when, by the page's clock.
  probe.countBuffers = () => {
    const node = Module.SDL2.audio.scriptProcessorNode, fill = node.onaudioprocess;
    probe.buffers = [];
    node.onaudioprocess = function (event) {
      probe.buffers.push(performance.now());
      return fill.call(this, event);
    };
  };
  // Between two page times (ms): the buffers filled, and how many that span needs.
  probe.buffersIn = (start, stop) => {
    const node = Module.SDL2.audio.scriptProcessorNode;
    const seconds = node.bufferSize / Module.SDL2.audioContext.sampleRate;
    return [probe.buffers.filter((at) => at >= start && at < stop).length,
            Math.round((stop - start) / 1000 / seconds)];
  };
  // The loudest sample of what the game's audio node sends out, every 50 ms.
  probe.listen = () => {
    const audio = Module.SDL2.audio, context = Module.SDL2.audioContext;
    const analyser = context.createAnalyser();
    analyser.fftSize = 2048;
    audio.scriptProcessorNode.connect(analyser);
    const samples = new Float32Array(analyser.fftSize);
    setInterval(() => {
      analyser.getFloatTimeDomainData(samples);
      let peak = 0;
      for (const v of samples) peak = Math.max(peak, Math.abs(v));
      probe.peaks.push([performance.now(), peak]);
    }, 50);
  };
  // What the canvas shows: the image last put, whole (SDL copies each present's areas into
  // it first), once there is one. Read from the image, since reading the canvas back would
  // make the browser warn; the game writes it only within a present, so between two it holds
  // the frame last presented. The menu presents nothing after its first frame.
  probe.shown = () => new Promise((resolve) => {
    const check = () => probe.latest === null ? later.call(window, check, 5)
                                                : resolve(new Uint8Array(probe.latest.data));
    check();
  });
  probe.rgb = (rgba) => {
    const rgb = new Uint8Array(rgba.length / 4 * 3);
    for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) {
      rgb[j] = rgba[i]; rgb[j + 1] = rgba[i + 1]; rgb[j + 2] = rgba[i + 2];
    }
    let text = "";
    for (let i = 0; i < rgb.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, rgb.subarray(i, i + 0x8000));
    }
    return btoa(text);
  };
})();
"""


class QuietHandler(serve_web.Handler):
    """Serves the directory its server holds now, as ./scripts/serve-web does, or as the
    server's settings make it another host; while the server is offline, answers nothing and
    drops the connection, as a host out of reach would."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=args[2].directory, **kwargs)

    def handle(self):
        if not self.server.offline:
            super().handle()

    def send_head(self):
        path = self.path.split("?")[0]
        if self.server.pretty_urls and path.endswith("/index.html"):
            self.send_response(301)
            self.send_header("Location", "./")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return None
        return super().send_head()

    def cache_control(self, name):
        if self.server.page_kept_for is None:
            return super().cache_control(name)
        return f"max-age={self.server.page_kept_for}" if name == "index.html" else None

    def end_headers(self):
        if self.server.cors:
            self.send_header("Access-Control-Allow-Origin", "*")
        super().end_headers()

    def log_request(self, code="-", size="-"):
        self.server.requests.append((self.path, int(code)))

    def log_message(self, *args):
        pass


class Site(http.server.ThreadingHTTPServer):
    """A web host on 127.0.0.1 at a free port: `url`; `directory` and `offline` can change
    while it serves; `requests` lists the paths it has answered, each with its status. Other
    hosts than a well-set one: `cors` lets pages of any origin read its files, `pretty_urls`
    sends each address ending in index.html on to its folder's (a 301), and `page_kept_for`
    (seconds) lets browsers keep the page that long, the other files as they guess (no
    Cache-Control), as Debian's nginx does as it ships."""

    def __init__(self, directory, cors=False, pretty_urls=False, page_kept_for=None):
        super().__init__(("127.0.0.1", 0), QuietHandler)
        self.directory = directory
        self.offline = False
        self.requests = []
        self.cors, self.pretty_urls, self.page_kept_for = cors, pretty_urls, page_kept_for
        self.url = f"http://127.0.0.1:{self.server_address[1]}/"

    def handle_error(self, request, client_address):
        # A browser that leaves a page drops the downloads it had begun.
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


@contextlib.contextmanager
def hosting(directory, **settings):
    """A Site serving directory (with Site's settings), for the block."""
    site = Site(directory, **settings)
    thread = threading.Thread(target=site.serve_forever, daemon=True)
    thread.start()
    try:
        yield site
    finally:
        site.shutdown()
        site.server_close()
        thread.join()


@contextlib.contextmanager
def serve(directory):
    """Serves directory on 127.0.0.1 at a free port; yields its address."""
    with hosting(directory) as site:
        yield site.url


class Connection:
    """Commands as JSON over a websocket, as the DevTools protocol and WebDriver BiDi both
    take them: each with an id, answered by the message with that id, or with an error; what
    comes before the answer is an event, handed to _event()."""

    def __init__(self, socket=None):
        self.socket = socket
        self.next_id = 0

    def _event(self, message):
        pass

    def send(self, method, in_session=None, **params):
        """Sends a command, to the session given (the DevTools protocol's flat sessions) or to
        the connection's own; its id."""
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if in_session is not None:
            message["sessionId"] = in_session
        self.socket.send(json.dumps(message))
        return self.next_id

    def call(self, method, in_session=None, **params):
        """The result of a command, taking in the events that come before it."""
        self.send(method, in_session, **params)
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']} {message.get('message', '')}")
                return message["result"]
            self._event(message)


def end_group(process):
    """Ends a process started in a session of its own, and all it started."""
    with contextlib.suppress(ProcessLookupError):
        os.killpg(process.pid, 15)
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        with contextlib.suppress(ProcessLookupError):
            os.killpg(process.pid, 9)
        process.wait()


class Evaluating:
    """What a page or a frame that runs the probe answers, given evaluate()."""

    def wait_for(self, expression, what, timeout=DEADLINE):
        return poll(lambda: self.evaluate(expression), timeout, what)

    def canvas_image(self):
        """The frame the canvas shows, as an Image: the last the game presented."""
        return Image(900, 700,
                     base64.b64decode(self.evaluate("__probe.shown().then(__probe.rgb)")))

    def first_frame(self):
        """The game's first presented frame, as an Image."""
        return Image(900, 700, base64.b64decode(self.evaluate("__probe.rgb(__probe.first[1])")))

    def hold(self, presents=1):
        """Holds the game once it has presented `presents` more frames (the probe's hold)."""
        self.evaluate(f"(__probe.hold({presents}), true)")

    def wait_held(self, what):
        self.wait_for("__probe.held()", what)

    def run_held(self, presents):
        """With the game held: lets it present `presents` more frames and holds it again."""
        self.evaluate(f"(__probe.release({presents}), true)")
        self.wait_held(f"{presents} more frames")

    def release(self):
        self.evaluate("(__probe.release(), true)")


class FrameView(Evaluating):
    """A frame inside a page, as its evaluate() sees it."""

    def __init__(self, evaluate):
        self.evaluate = evaluate


def element_box(page, selector):
    """Where the element of the page is, in CSS pixels: left, top, width, height."""
    return page.evaluate(f"(r => [r.left, r.top, r.width, r.height])"
                         f"(document.querySelector({json.dumps(selector)})"
                         f".getBoundingClientRect())")


def accessible(page):
    """The page as a screen reader has it (the DevTools protocol's accessibility tree): each
    node not ignored as (role, name, the text within it)."""
    nodes = {node["nodeId"]: node
             for node in page.call("Accessibility.getFullAXTree")["nodes"]}

    def value(node, field):
        return node.get(field, {}).get("value", "")

    def text(node):
        own = [value(node, "name")] if value(node, "role") == "StaticText" else []
        return "".join(own + [text(nodes[child]) for child in node.get("childIds", [])
                              if child in nodes])
    return [(value(node, "role"), value(node, "name"), text(node))
            for node in nodes.values() if not node.get("ignored")]


class Page(Evaluating, Connection):
    """One tab, driven through the DevTools protocol; keeps the console's messages. With
    watch_frames(), each frame of another site's that it shows runs the probe too, and
    frame() evaluates in it."""

    def __init__(self, url):
        super().__init__(websocket.create_connection(url, timeout=DEADLINE))
        self.console = []
        self.fired = set()
        self.probed = False
        self.frame_sessions = []
        self.call("Runtime.enable")
        self.call("Log.enable")
        self.call("Page.enable")

    def watch_frames(self):
        """From the next page on: each frame another site's page is shown in (which
        chromium runs apart from this page) starts with the probe."""
        self.call("Target.setAutoAttach", autoAttach=True, waitForDebuggerOnStart=True,
                  flatten=True)

    def frame(self):
        """The page's last frame of another site's, once it is there."""
        session = poll(lambda: self.pump() or self.frame_sessions[-1:], DEADLINE,
                       "a frame of another site's")[0]

        def evaluate(expression):
            return self._value(self.call("Runtime.evaluate", in_session=session,
                                         expression=expression, returnByValue=True,
                                         awaitPromise=True), expression)
        return FrameView(evaluate)

    def close(self):
        self.socket.close()

    def _event(self, message):
        method, params = message.get("method"), message.get("params", {})
        self.fired.add(method)
        if method == "Target.attachedToTarget" and params["targetInfo"]["type"] == "iframe":
            # Held until told to run: the probe goes in first. Sent without waiting for the
            # answers, which come as events.
            session = params["sessionId"]
            self.frame_sessions.append(session)
            self.send("Page.enable", session)
            self.send("Page.addScriptToEvaluateOnNewDocument", session, source=PROBE)
            self.send("Runtime.runIfWaitingForDebugger", session)
        if method == "Runtime.consoleAPICalled":
            text = " ".join(str(a.get("value", a.get("description", ""))) for a in params["args"])
            self.console.append((params["type"], text))
        elif method == "Runtime.exceptionThrown":
            self.console.append(("exception", json.dumps(params["exceptionDetails"])))
        elif method == "Log.entryAdded":
            entry = params["entry"]
            self.console.append((entry["level"], f"{entry['source']}: {entry['text']}"))

    def evaluate(self, expression):
        """The value of a JavaScript expression in the page (awaited if a promise)."""
        return self._value(self.call("Runtime.evaluate", expression=expression,
                                     returnByValue=True, awaitPromise=True), expression)

    @staticmethod
    def _value(result, expression):
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def pump(self):
        """Takes in the events that came while nothing was asked."""
        self.evaluate("0")

    def open(self, url):
        """Loads url with PROBE put in before the page's own scripts."""
        if not self.probed:
            self.call("Page.addScriptToEvaluateOnNewDocument", source=PROBE)
            self.probed = True
        self.fired.discard("Page.loadEventFired")
        self.call("Page.navigate", url=url)
        deadline = time.monotonic() + DEADLINE
        while "Page.loadEventFired" not in self.fired:
            if time.monotonic() > deadline:
                raise AssertionError(f"{url} did not load within {DEADLINE:g} s")
            self._event(json.loads(self.socket.recv()))

    def press_space(self):
        """SPACE down and up, as a keyboard sends it: trusted events, so a user gesture."""
        key = {"key": " ", "code": "Space", "windowsVirtualKeyCode": 32,
               "nativeVirtualKeyCode": 32}
        self.call("Input.dispatchKeyEvent", type="keyDown", text=" ", **key)
        self.call("Input.dispatchKeyEvent", type="keyUp", **key)

    def touch(self, kind, *points):
        """One touch event of the emulated touch screen ("touchStart", "touchMove",
        "touchEnd"), its fingers at points (x, y) in CSS pixels, numbered in order."""
        self.call("Input.dispatchTouchEvent", type=kind, touchPoints=[
            {"x": x, "y": y, "id": number} for number, (x, y) in enumerate(points)])

    def tap(self, x, y):
        self.touch("touchStart", (x, y))
        self.touch("touchEnd")

    def emulate_phone(self, width, height):
        """A phone's screen of width x height CSS pixels, three device pixels to each, that
        takes touches (and reports a coarse pointer)."""
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=3, mobile=True)
        self.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)

    def click(self, x, y):
        """The mouse's left button pressed and released at (x, y), in CSS pixels."""
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left",
                      clickCount=1)

    @contextlib.contextmanager
    def hidden(self):
        """The tab hidden behind a new one for the block, as a player leaves a game for
        another tab; shown again after."""
        other = self.call("Target.createTarget", url="about:blank")["targetId"]
        try:
            self.wait_for("document.hidden", "the page hidden")
            yield
        finally:
            self.call("Target.closeTarget", targetId=other)
        self.wait_for("!document.hidden", "the page shown again")


class Chromium:
    """Headless chromium with a scratch profile, as a context manager whose page() is a Page.
    Leaving the block ends the browser and removes the profile, whichever way it ends."""

    def __init__(self, width=1280, height=1024, extra=()):
        self.args = [f"--window-size={width},{height}", *extra]
        self.process = None
        self.profile = None
        self.pages = []

    def __enter__(self):
        self.profile = tempfile.mkdtemp(prefix="bubbletide-chromium-")
        log = open(os.path.join(self.profile, "chromium.log"), "wb")
        try:
            self.process = subprocess.Popen(
                [CHROMIUM, "--headless=new", "--no-sandbox", "--remote-debugging-port=0",
                 "--remote-debugging-address=127.0.0.1", f"--user-data-dir={self.profile}",
                 "--no-first-run", "--no-default-browser-check", "--disable-extensions",
                 # As a desktop browser does: sound only once the page has had a key or a
                 # click, so the first SPACE must be what starts it.
                 "--autoplay-policy=document-user-activation-required",
                 *self.args, "about:blank"],
                stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)
            port_file = os.path.join(self.profile, "DevToolsActivePort")
            poll(lambda: os.path.exists(port_file) and os.path.getsize(port_file) > 0,
                 DEADLINE, "chromium's DevTools port")
            with open(port_file) as lines:
                self.port = int(lines.readline())
        except BaseException:
            self._stop()
            raise
        finally:
            log.close()
        return self

    def __exit__(self, *exc):
        self._stop()
        return False

    def page(self):
        """The browser's first tab."""
        with urllib.request.urlopen(f"http://127.0.0.1:{self.port}/json/list") as reply:
            targets = json.load(reply)
        page = Page(next(t for t in targets if t["type"] == "page")["webSocketDebuggerUrl"])
        self.pages.append(page)
        return page

    def log(self):
        with open(os.path.join(self.profile, "chromium.log"), errors="replace") as text:
            return text.read()

    def _stop(self):
        for page in self.pages:
            with contextlib.suppress(Exception):
                page.close()
        if self.process is not None:
            # Its renderers and helpers are in the browser's own session: end them all.
            end_group(self.process)
            self.process = None
        if self.profile is not None:
            shutil.rmtree(self.profile, ignore_errors=True)
            self.profile = None


FISH_START, FISH_FLOOR, FISH_KICK = 250, 660, -10.0


def fish_step(y, dy):
    """The fish's top row and speed a frame later: sinking by 0.5 more each frame, the
    fraction dropped, held inside the window."""
    dy += 0.5
    y = max(0, int(y + dy))
    if y > FISH_FLOOR:
        y, dy = FISH_FLOOR, 0.0
    return y, min(dy, 20.0)


def fish_fall(frames):
    """The fish's top rows, from its start, in the frames of a round without kicks, until
    it lies on the floor."""
    y, dy, rows = FISH_START, 0.0, [FISH_START]
    while len(rows) < frames:
        y, dy = fish_step(y, dy)
        rows.append(y)
    return rows


def kicks_in(tops):
    """How many kicks the fish's top rows in the frames of a round show, each row following
    from the one before as it sinks, or as it rises from a kick there; None if some row
    follows from neither. The first row is the start's, whichever row of the picture is the
    fish's top."""
    offset = tops[0] - FISH_START
    for speed in (0.0, 0.5):  # the first frame drawn before or after its first move
        y, dy, kicks = FISH_START, speed, 0
        for top in tops[1:]:
            sunk, kicked = fish_step(y, dy), fish_step(y, FISH_KICK)
            if sunk[0] + offset == top:
                y, dy = sunk
            elif kicked[0] + offset == top:
                (y, dy), kicks = kicked, kicks + 1
            else:
                break
        else:
            return kicks
    return None
