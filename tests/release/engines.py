"""The web release's page in the two engines besides chromium, for its proof
(tests/release/test_web_engines.py): WebKitGTK through Debian's WebKitWebDriver (python3-selenium)
under Xvfb, and Firefox ESR through its own WebDriver BiDi over a websocket, with a private
PulseAudio whose one sink plays into nothing, so that the page has sound to start. Each is a
context manager whose page answers as browser.Page does: open(), evaluate(), press_space(),
wait_for(), canvas_image(), and errors(), the page's console errors and uncaught exceptions.
"""

import contextlib
import json
import os
import re
import shutil
import subprocess
import tempfile

import websocket
from selenium import webdriver
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.webkitgtk.service import Service

from browser import DEADLINE, PROBE, Connection, Evaluating, FrameView, end_group
from xsession import poll

WEBKIT_DRIVER = "/usr/bin/WebKitWebDriver"
MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
FIREFOX = "/usr/bin/firefox-esr"

# What a page logs from the moment it is put in, for an engine whose driver cannot tell.
CONSOLE_WATCH = r"""
window.__errors = [];
const logged = console.error;
console.error = (...args) => {
  __errors.push(args.join(" "));
  logged.apply(console, args);
};
addEventListener("error", (event) => __errors.push("exception: " + event.message));
addEventListener("unhandledrejection", (event) => __errors.push("rejection: " + event.reason));
"""


class WebKit(Evaluating):
    """MiniBrowser, WebKitGTK's own, driven by WebKitWebDriver on the X display given.
    WebDriver puts no script in before a page's own: the probe and the console's watch go in
    as soon as the page has loaded, while the game still downloads (and were it later, the
    menu shows the same frame until a key is pressed)."""

    def __init__(self, display_name):
        # Xvfb composites slowly; without it the engine draws at the game's rate.
        self.env = {**os.environ, "DISPLAY": display_name, "WEBKIT_DISABLE_COMPOSITING_MODE": "1"}
        self.service = self.driver = None

    def __enter__(self):
        self.service = Service(WEBKIT_DRIVER, env=self.env)
        self.service.start()
        try:
            options = webdriver.WebKitGTKOptions()
            options.binary_location = MINIBROWSER
            options.add_argument("--automation")
            self.driver = webdriver.Remote(command_executor=self.service.service_url,
                                           options=options)
        except BaseException:
            self.service.stop()
            raise
        return self

    def __exit__(self, *exc):
        with contextlib.suppress(Exception):
            self.driver.quit()
        self.service.stop()
        return False

    def open(self, url):
        self.driver.get(url)
        self.driver.execute_script(PROBE + CONSOLE_WATCH)

    def evaluate(self, expression):
        return self.driver.execute_script(f"return ({expression});")

    def press_space(self):
        ActionChains(self.driver).key_down(" ").key_up(" ").perform()

    def tap(self, x, y):
        """A finger on the page at (x, y), as touch events a script sends: WebKitGTK gives
        WebDriver's touch pointer to pages as a mouse."""
        self.driver.execute_script(f"""
          const finger = document.createTouch(window, document.body, 1, {x}, {y}, {x}, {y});
          for (const type of ["touchstart", "touchend"]) {{
            document.body.dispatchEvent(new TouchEvent(type, {{
              bubbles: true, cancelable: true, changedTouches: document.createTouchList(finger),
              touches: type === "touchstart" ? document.createTouchList(finger)
                                             : document.createTouchList()}}));
          }}""")

    def errors(self):
        return self.evaluate("__errors")


@contextlib.contextmanager
def private_pulseaudio():
    """A PulseAudio of this test's own, its one sink playing into nothing; yields the
    environment that sends a program's sound there."""
    home = tempfile.mkdtemp(prefix="bubbletide-pulse-")
    socket = os.path.join(home, "native")
    server = subprocess.Popen(
        ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
         "--use-pid-file=no", "--load=module-null-sink sink_name=proof",
         f"--load=module-native-protocol-unix auth-anonymous=1 socket={socket}"],
        env={**os.environ, "HOME": home, "XDG_RUNTIME_DIR": home}, stdin=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        poll(lambda: os.path.exists(socket), DEADLINE, "the private PulseAudio's socket")
        yield {"PULSE_SERVER": f"unix:{socket}"}
    finally:
        end_group(server)
        shutil.rmtree(home, ignore_errors=True)


class Firefox(Evaluating, Connection):
    """Headless Firefox with a scratch profile, driven through WebDriver BiDi, its sound going
    to the environment's PulseAudio; or, given an X display, Firefox in a window there, to
    take a real mouse's and keyboard's input (WebDriver's own input goes to the page a
    command names, whichever has the keyboard)."""

    def __init__(self, env, display_name=None):
        super().__init__()
        self.env = {**os.environ, **env}
        if display_name is not None:
            self.env["DISPLAY"] = display_name
        self.headless = ["--headless"] if display_name is None else []
        self.process = self.profile = None
        self.logged = []

    def __enter__(self):
        self.profile = tempfile.mkdtemp(prefix="bubbletide-firefox-")
        log_path = os.path.join(self.profile, "firefox.log")
        with open(log_path, "wb") as log:
            self.process = subprocess.Popen(
                [FIREFOX, *self.headless, "--no-remote", "--remote-debugging-port=0",
                 "--profile", self.profile, "--width=1280", "--height=1024"],
                env=self.env, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                start_new_session=True)
        try:
            def listening():
                with open(log_path, errors="replace") as text:
                    found = re.search(r"WebDriver BiDi listening on (ws://\S+)", text.read())
                return found and found.group(1)

            address = poll(listening, DEADLINE, "firefox's WebDriver BiDi")
            # Its remote agent refuses a websocket that names an origin.
            self.socket = websocket.create_connection(address + "/session", timeout=DEADLINE,
                                                      suppress_origin=True)
            self.call("session.new", capabilities={})
            self.context = self.call("browsingContext.getTree")["contexts"][0]["context"]
            self.call("session.subscribe", events=["log.entryAdded"])
            self.call("script.addPreloadScript", functionDeclaration=f"() => {{ {PROBE} }}")
        except BaseException:
            self._stop()
            raise
        return self

    def __exit__(self, *exc):
        self._stop()
        return False

    def _stop(self):
        if self.socket is not None:
            with contextlib.suppress(Exception):
                self.socket.close()
        if self.process is not None:
            end_group(self.process)
        shutil.rmtree(self.profile, ignore_errors=True)

    def _event(self, message):
        if message.get("method") == "log.entryAdded":
            entry = message["params"]
            self.logged.append((entry.get("level"), entry.get("text")))

    def open(self, url):
        self.call("browsingContext.navigate", context=self.context, url=url, wait="complete")

    def frame(self):
        """The page's first frame."""
        def child():
            tree = self.call("browsingContext.getTree", root=self.context)["contexts"][0]
            return tree["children"][0]["context"] if tree["children"] else None
        context = poll(child, DEADLINE, "a frame in the page")
        return FrameView(lambda expression: self.evaluate(expression, context))

    def evaluate(self, expression, context=None):
        result = self.call("script.evaluate", target={"context": context or self.context},
                           expression=f"(async () => JSON.stringify(await ({expression})))()",
                           awaitPromise=True)
        if result["type"] == "exception":
            raise RuntimeError(f"{expression}: {result['exceptionDetails']['text']}")
        return json.loads(result["result"]["value"])

    def press_space(self):
        self.call("input.performActions", context=self.context, actions=[
            {"type": "key", "id": "keyboard",
             "actions": [{"type": "keyDown", "value": " "}, {"type": "keyUp", "value": " "}]}])

    def errors(self):
        self.evaluate("0")
        return [text for level, text in self.logged if level == "error"]

    @contextlib.contextmanager
    def hidden(self):
        """The tab hidden behind a new one for the block, shown again after."""
        other = self.call("browsingContext.create", type="tab")["context"]
        try:
            self.wait_for("document.hidden", "the page hidden")
            yield
        finally:
            self.call("browsingContext.close", context=other)
            self.call("browsingContext.activate", context=self.context)
        self.wait_for("!document.hidden", "the page shown again")
