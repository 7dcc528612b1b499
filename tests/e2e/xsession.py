"""Drives real programs in a private X server, for end-to-end tests.

XSession starts Xvfb on a free display and always stops it again. Programs launched in it
get SDL's disk audio driver, so their sound lands in a file the test can read. The helpers
find windows by title, take screenshots, press keys, ask windows to close and wait for
programs to end, each with a deadline rather than a fixed sleep.

A picture that lasts only a moment (a round's first frames, the fish at one height) is never
raced for: the program is held (stopped) while a test looks at what its window shows and
chooses what to send, and runs only until its window shows the next picture. A busy machine
then slows the program and the test alike, and a key sent while it is held is taken in
before it draws anything more. Sound is waited for the same way: the program is held while
the test reads and judges what it has written, and runs on only until it has written more.
However long the test takes to look, the program is never further on than the test has seen.

Needs Debian's xvfb, xdotool, python3-xlib and python3-pil (and python3-numpy for sounds.py),
and runs on Debian's /usr/bin/python3.
"""

import contextlib
import ctypes
import os
import select
import shutil
import signal
import subprocess
import tempfile
import time

import PIL.Image
from Xlib import X, Xatom, display, error
from Xlib.ext import res
from Xlib.protocol import event

SCREEN_SIZE = "1280x1024x24"
DEFAULT_TIMEOUT = 20.0
POLL_INTERVAL = 0.02
# How often a held program's window is looked at while it is let run to its next picture:
# well within one of its frames.
PICTURE_POLL_INTERVAL = 0.002

# SDL's disk driver writes whatever the mixer produces, and this game's mixer opens 16-bit
# signed little-endian stereo at 44.1 kHz, interleaved: the harness's one statement of it.
AUDIO_RATE = 44100
AUDIO_CHANNELS = 2
AUDIO_SAMPLE_BYTES = 2
AUDIO_BYTES_PER_FRAME = AUDIO_CHANNELS * AUDIO_SAMPLE_BYTES
AUDIO_BYTES_PER_SECOND = AUDIO_RATE * AUDIO_BYTES_PER_FRAME

_PR_SET_PDEATHSIG = 1


class TimeoutExpired(AssertionError):
    """A deadline passed before the awaited state was seen."""


def _die_with_parent():
    # Runs in the child before exec: if the test process is killed outright (a CTest
    # timeout), the kernel takes Xvfb and the game down with it instead of leaving them.
    libc = ctypes.CDLL("libc.so.6", use_errno=True)
    libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


def end_process(process, grace=5):
    """Asks a server the session started to end (SIGTERM), and kills it if it has not within
    grace seconds; returns once it is gone."""
    if process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def poll(check, timeout=DEFAULT_TIMEOUT, what="the expected state", interval=POLL_INTERVAL):
    """Calls check() until it returns something truthy and returns that; raises
    TimeoutExpired naming `what` once `timeout` seconds have passed."""
    deadline = time.monotonic() + timeout
    while True:
        result = check()
        if result:
            return result
        if time.monotonic() > deadline:
            raise TimeoutExpired(f"no {what} within {timeout:g} s")
        time.sleep(interval)


def _stopped(pid):
    """True when no thread of process pid can run: each one is stopped, or the process has
    ended."""
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except FileNotFoundError:
        return True
    for task in tasks:
        try:
            with open(f"/proc/{pid}/task/{task}/stat") as text:
                state = text.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            continue  # that thread has gone
        if state not in ("T", "t", "Z", "X"):
            return False
    return True


def child_pids(pid):
    """The processes whose parent is pid."""
    children = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as text:
                    # The command name in parentheses may hold spaces; the parent follows it.
                    fields = text.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[1]) == pid:
                children.append(int(entry))
    return children


def hold(pid, timeout=DEFAULT_TIMEOUT):
    """Stops process pid and waits until every thread of it has stopped: from then on it
    draws, plays and takes in nothing until release(pid)."""
    os.kill(pid, signal.SIGSTOP)
    poll(lambda: _stopped(pid), timeout, f"process {pid} stopped", PICTURE_POLL_INTERVAL)


def release(pid):
    """Lets a held process run on."""
    os.kill(pid, signal.SIGCONT)


# How many held() blocks each process is inside, so that a block within another one for the
# same process leaves it held when it ends.
_holders = {}


@contextlib.contextmanager
def held(pid, timeout=DEFAULT_TIMEOUT):
    """Holds process pid for the block, whatever happens inside; a block inside another
    one for the same process changes nothing."""
    outer = _holders.get(pid, 0)
    if not outer:
        hold(pid, timeout)
    _holders[pid] = outer + 1
    try:
        yield
    finally:
        if outer:
            _holders[pid] = outer
        else:
            del _holders[pid]
            release(pid)


class Image:
    """A screenshot: width, height and packed RGB rows, top row first."""

    def __init__(self, width, height, rgb):
        self.width = width
        self.height = height
        self.rgb = bytes(rgb)
        # The window's own bytes, when the image is a screenshot: what a later picture is told
        # from.
        self.pixels = None

    def pixel(self, x, y):
        """The (r, g, b) at column x, row y."""
        at = (y * self.width + x) * 3
        return tuple(self.rgb[at : at + 3])

    def row(self, y, x0=0, x1=None):
        """The pixels of row y from column x0 up to (not including) x1, as (r, g, b) tuples."""
        x1 = self.width if x1 is None else x1
        data = self.rgb[(y * self.width + x0) * 3 : (y * self.width + x1) * 3]
        return [tuple(data[i : i + 3]) for i in range(0, len(data), 3)]

    def all_of(self, color, x0, y0, x1, y1):
        """True when every pixel of the rectangle [x0, x1) x [y0, y1) is exactly `color`."""
        expected = bytes(color) * (x1 - x0)
        stride = self.width * 3
        return all(
            self.rgb[y * stride + x0 * 3 : y * stride + x1 * 3] == expected for y in range(y0, y1)
        )

    def count(self, color, x0, y0, x1, y1):
        """How many pixels of the rectangle [x0, x1) x [y0, y1) are exactly `color`."""
        color = tuple(color)
        return sum(self.row(y, x0, x1).count(color) for y in range(y0, y1))

    def save_png(self, path):
        """Writes the image as an 8-bit RGB PNG."""
        # The lowest compression: tests write many screenshots and read few of them.
        PIL.Image.frombytes("RGB", (self.width, self.height), self.rgb).save(
            path, "PNG", compress_level=1)


def read_png_rgba(path):
    """(width, height, pixels) of a PNG; pixels are (r, g, b, a) tuples, top row first."""
    with PIL.Image.open(path) as picture:
        if picture.format != "PNG":
            raise ValueError(f"{path} is not a PNG")
        rgba = picture.convert("RGBA")
    return rgba.width, rgba.height, list(rgba.getdata())


class Program:
    """A program started by XSession.launch: its process, its output and its sound file."""

    def __init__(self, process, stderr_path, audio_path, stdout_path):
        self.process = process
        self.stderr_path = stderr_path
        self.audio_path = audio_path
        self.stdout_path = stdout_path

    @property
    def pid(self):
        return self.process.pid

    def stderr(self):
        """Everything the program has written to its standard error so far."""
        with open(self.stderr_path, encoding="utf-8", errors="replace") as text:
            return text.read()

    def output(self):
        """Everything it has written so far: its standard output, then its standard error."""
        with open(self.stdout_path, encoding="utf-8", errors="replace") as text:
            return text.read() + self.stderr()

    def running(self):
        """True while the process has not ended."""
        return self.process.poll() is None

    def ending(self):
        """How the process ended, in words: its status, or the signal that killed it."""
        code = self.process.poll()
        if code is None:
            return "still running"
        return f"killed by {signal.Signals(-code).name}" if code < 0 else f"status {code}"

    def terminate(self):
        """Sends SIGTERM."""
        self.process.send_signal(signal.SIGTERM)

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        """Waits for the process to end; returns its return code (negative: the signal
        that killed it). Raises TimeoutExpired if it is still running at the deadline."""
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise TimeoutExpired(f"program {self.pid} still running after {timeout:g} s") from None

    def kill(self):
        """Ends the process for good, if it still runs, and reaps it."""
        if self.running():
            self.process.kill()
        self.process.wait()

    def audio_size(self):
        """How many bytes of sound the program has written so far; a mark for the
        audio checks below."""
        try:
            return os.path.getsize(self.audio_path)
        except FileNotFoundError:
            return 0

    def audio_since(self, mark, length=None):
        """The sound written from byte `mark` on (at most `length` bytes), whole frames only."""
        with open(self.audio_path, "rb") as audio:
            audio.seek(mark)
            data = audio.read() if length is None else audio.read(length)
        return data[: len(data) - len(data) % AUDIO_BYTES_PER_FRAME]

    def _run_for_sound(self, pid, timeout):
        # With pid held: lets it run until the file has grown, and holds it again.
        size = self.audio_size()

        def written():
            if not self.running():
                raise AssertionError(
                    f"program ended ({self.ending()}) while sound was awaited:\n{self.stderr()}"
                )
            return self.audio_size() > size

        release(pid)
        try:
            poll(written, timeout, "more sound written", PICTURE_POLL_INTERVAL)
        finally:
            hold(pid, timeout)

    def listen(self, heard, mark=None, pid=None, timeout=DEFAULT_TIMEOUT, what="awaited sound"):
        """Calls heard(data) with the sound written after byte `mark` (default: the current
        end of the file), each call given only what came since the last, until it returns
        something truthy, and returns that. The process that plays (pid, by default the
        program itself) is held all the while: heard() is called with it held, and it runs on
        only until it has written more. At the deadline raises TimeoutExpired naming `what`."""
        pid = self.pid if pid is None else pid
        mark = self.audio_size() if mark is None else mark
        deadline = time.monotonic() + timeout
        with held(pid, timeout):
            while True:
                data = self.audio_since(mark)
                mark += len(data)
                result = heard(data)
                if result:
                    return result
                left = deadline - time.monotonic()
                try:
                    if left <= 0:
                        raise TimeoutExpired("the deadline passed")
                    self._run_for_sound(pid, left)
                except TimeoutExpired:
                    raise TimeoutExpired(f"no {what} within {timeout:g} s") from None

    def wait_for_sound(self, mark=None, pid=None, timeout=DEFAULT_TIMEOUT):
        """Lets the program play (see listen) until a non-zero sample is written after byte
        `mark`. SDL writes silence while nothing plays, so this means sound plays."""
        self.listen(any, mark, pid, timeout, "sound in the audio file")

    def silent_for(self, seconds, mark=None, pid=None, timeout=DEFAULT_TIMEOUT):
        """Lets the program play (see listen) until `seconds` of sound have been written after
        byte `mark` (default: the current end of the file) and tells whether every sample of
        them is zero."""
        mark = self.audio_size() if mark is None else mark
        length = int(seconds * AUDIO_RATE) * AUDIO_BYTES_PER_FRAME
        self.listen(lambda data: self.audio_size() >= mark + length, mark, pid, timeout,
                    f"{seconds:g} s of sound written")
        return not any(self.audio_since(mark, length))


def _rgb_of_depth_30(data, width, height):
    """Packed 8-bit RGB of X pixels of depth 30 (2 unused bits, then 10 bits each of red,
    green and blue): the top 8 bits of each, which is what 8-bit colours drawn on such a
    screen come back as."""
    import numpy  # only screens of depth 30 need it

    pixels = numpy.frombuffer(data, dtype="<u4").reshape(height, width)
    channels = [(pixels >> shift) & 0xFF for shift in (22, 12, 2)]
    return numpy.stack(channels, axis=-1).astype(numpy.uint8).tobytes()


class XSession:
    """A private Xvfb display, as a context manager: `with XSession() as x: ...`.

    Leaving the block ends every program launched in it and stops the server, whatever
    happened inside."""

    def __init__(self, screen=SCREEN_SIZE, timeout=DEFAULT_TIMEOUT):
        self.screen = screen
        self.timeout = timeout
        self.display_name = None
        self.workdir = None
        self.xdisplay = None
        self._server = None
        self._programs = []

    def __enter__(self):
        self.workdir = tempfile.mkdtemp(prefix="xsession-")
        try:
            self._start_server()
            self.xdisplay = display.Display(self.display_name)
        except BaseException:
            self._stop()
            raise
        return self

    def __exit__(self, *exc):
        self._stop()
        return False

    def _start_server(self):
        read_end, write_end = os.pipe()
        log = open(os.path.join(self.workdir, "xvfb.log"), "wb")
        try:
            # -displayfd lets the server pick a free display itself, so parallel tests
            # never race for a number.
            self._server = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.screen,
                 "-nolisten", "tcp"],
                pass_fds=[write_end],
                stdin=subprocess.DEVNULL,
                stdout=log,
                stderr=log,
                preexec_fn=_die_with_parent,
            )
        finally:
            os.close(write_end)
            log.close()
        try:
            number = b""
            deadline = time.monotonic() + self.timeout
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([read_end], [], [], left)[0]:
                    raise TimeoutExpired(f"Xvfb gave no display within {self.timeout:g} s")
                part = os.read(read_end, 16)
                if not part:
                    with open(os.path.join(self.workdir, "xvfb.log"), errors="replace") as text:
                        raise RuntimeError("Xvfb ended before giving a display:\n" + text.read())
                number += part
        finally:
            os.close(read_end)
        self.display_name = ":" + number.decode().strip()

    def _stop(self):
        for program in self._programs:
            program.kill()
        self._programs.clear()
        if self.xdisplay is not None:
            with contextlib.suppress(Exception):
                self.xdisplay.close()
            self.xdisplay = None
        if self._server is not None:
            end_process(self._server)
            self._server = None
        if self.workdir is not None:
            shutil.rmtree(self.workdir, ignore_errors=True)
            self.workdir = None

    def environment(self, extra=None):
        """The environment for programs on this display, with `extra` added (a name given
        None is left out)."""
        env = dict(os.environ)
        for name in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE"):
            env.pop(name, None)
        env["DISPLAY"] = self.display_name
        env.update(extra or {})
        return {name: value for name, value in env.items() if value is not None}

    def program_environment(self, extra):
        """The environment launch() gives a program: this display's, with SDL's X11 driver."""
        return self.environment(dict({"SDL_VIDEODRIVER": "x11"}, **extra))

    def launch(self, argv, cwd, env=None):
        """Starts argv in cwd on this display with SDL's X11 video and disk audio drivers;
        its sound goes to the returned Program's audio_path, its stdout and stderr to files."""
        number = len(self._programs)
        audio_path = os.path.join(self.workdir, f"audio-{number}.raw")
        stderr_path = os.path.join(self.workdir, f"stderr-{number}.txt")
        stdout_path = os.path.join(self.workdir, f"stdout-{number}.txt")
        extra = {
            "SDL_AUDIODRIVER": "disk",
            "SDL_DISKAUDIOFILE": audio_path,
        }
        extra.update(env or {})
        with open(stderr_path, "wb") as stderr, open(stdout_path, "wb") as stdout:
            process = subprocess.Popen(
                argv,
                cwd=cwd,
                env=self.program_environment(extra),
                stdin=subprocess.DEVNULL,
                stdout=stdout,
                stderr=stderr,
                preexec_fn=_die_with_parent,
                # A session of its own: the kernel sends SIGHUP, which ends the game, to each
                # process of a group that is orphaned while one of them is stopped, and a held
                # program in the test runner's group died so whenever the shell that started
                # the runner left mid-test.
                start_new_session=True,
            )
        program = Program(process, stderr_path, audio_path, stdout_path)
        self._programs.append(program)
        return program

    def _title(self, window):
        for prop in ("_NET_WM_NAME", "WM_NAME"):
            atom = self.xdisplay.intern_atom(prop)
            value = window.get_full_property(atom, X.AnyPropertyType)
            if value is not None and value.value:
                text = value.value
                return text.decode("utf-8", "replace") if isinstance(text, bytes) else text
        return None

    def _pid(self, window):
        value = window.get_full_property(self.xdisplay.intern_atom("_NET_WM_PID"), Xatom.CARDINAL)
        return value.value[0] if value is not None and len(value.value) else None

    def find_windows(self, title, pid=None):
        """The ids of every mapped window whose title is exactly `title` (and, with `pid`,
        that the process with that id says it owns)."""
        found = []
        pending = [self.xdisplay.screen().root]
        while pending:
            window = pending.pop()
            try:
                pending.extend(window.query_tree().children)
                if (
                    window.get_attributes().map_state == X.IsViewable
                    and self._title(window) == title
                    and (pid is None or self._pid(window) == pid)
                ):
                    found.append(window.id)
            except error.XError:
                continue  # the window went away while we looked
        return found

    def wait_for_window(self, title, timeout=DEFAULT_TIMEOUT, program=None):
        """Waits for a mapped window titled `title` and returns its id. With `program`,
        only that program's window counts, and the wait fails at once if it ends first."""

        def shown():
            if program is not None and not program.running():
                raise AssertionError(
                    f"program ended with {program.process.returncode} before its window "
                    f"appeared:\n{program.stderr()}"
                )
            windows = self.find_windows(title, None if program is None else program.pid)
            return windows[0] if windows else None

        return poll(shown, timeout, f'window titled "{title}"')

    def window_size(self, window_id):
        """(width, height) of the window, or None once it has gone (a window found a moment
        ago may be destroyed before its size is asked for)."""
        try:
            geometry = self.xdisplay.create_resource_object("window", window_id).get_geometry()
        except error.XError:
            return None
        return geometry.width, geometry.height

    def window_pid(self, window_id):
        """The id of the process whose connection made the window, as the server knows it:
        right for a game started through a package's shell or under Wine, whatever the
        window says of itself."""
        reply = self.xdisplay.res_query_client_ids(
            [{"client": window_id, "mask": res.LocalClientPIDMask}]
        )
        for client in reply.ids:
            if client.spec.mask == res.LocalClientPIDMask and client.value:
                return client.value[0]
        raise AssertionError(f"the server knows no process for window {window_id:#x}")

    def window_icons(self, window_id):
        """The icons the window offers the window manager (_NET_WM_ICON), as a list of
        (width, height, pixels), pixels being (r, g, b, a) tuples, top row first."""
        window = self.xdisplay.create_resource_object("window", window_id)
        value = window.get_full_property(self.xdisplay.intern_atom("_NET_WM_ICON"), Xatom.CARDINAL)
        cardinals = list(value.value) if value is not None else []
        icons = []
        while len(cardinals) >= 2:
            width, height = cardinals[0], cardinals[1]
            argb = cardinals[2 : 2 + width * height]
            del cardinals[: 2 + width * height]
            pixels = [(c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF, c >> 24 & 0xFF) for c in argb]
            icons.append((width, height, pixels))
        return icons

    def _pixels(self, window_id):
        window = self.xdisplay.create_resource_object("window", window_id)
        geometry = window.get_geometry()
        width, height = geometry.width, geometry.height
        return width, height, window.get_image(0, 0, width, height, X.ZPixmap, 0xFFFFFFFF)

    def screenshot(self, window_id, png_path=None):
        """The window's current pixels as an Image, also saved to png_path when given."""
        width, height, reply = self._pixels(window_id)
        info = self.xdisplay.display.info
        formats = {f.depth: f.bits_per_pixel for f in info.pixmap_formats}
        if (reply.depth not in (24, 30) or formats.get(reply.depth) != 32
                or info.image_byte_order != X.LSBFirst):
            raise RuntimeError("screenshots expect a little-endian TrueColor window of depth 24 "
                               "or 30")
        if reply.depth == 24:
            rgb = PIL.Image.frombytes("RGB", (width, height), reply.data, "raw", "BGRX").tobytes()
        else:
            rgb = _rgb_of_depth_30(reply.data, width, height)
        image = Image(width, height, rgb)
        image.pixels = reply.data
        if png_path is not None:
            image.save_png(png_path)
        return image

    def next_picture(self, window_id, pid, timeout=DEFAULT_TIMEOUT, since=None):
        """With process pid held: lets it run until its window shows anything other than it
        shows now (or than the screenshot `since` showed: a compositor between the program
        and the window may still have been showing an older picture when that was taken),
        holds it again and returns that picture. It may have drawn more than one frame by
        then, never more than it can draw while the window is looked at once."""
        before = since.pixels if since is not None else self._pixels(window_id)[2].data
        release(pid)
        try:
            poll(lambda: self._pixels(window_id)[2].data != before, timeout,
                 "new picture in the window", PICTURE_POLL_INTERVAL)
        finally:
            hold(pid, timeout)
        return self.screenshot(window_id)

    def catch_picture(self, window_id, pid, problems, what, timeout=DEFAULT_TIMEOUT):
        """With process pid held: the first picture, from the one the window shows now on,
        in which problems(image) finds nothing; the process is held again on it. At the
        deadline raises TimeoutExpired naming `what` and the problems still seen."""
        deadline = time.monotonic() + timeout
        image = self.screenshot(window_id)
        while True:
            found = problems(image)
            if not found:
                return image
            left = deadline - time.monotonic()
            try:
                if left <= 0:
                    raise TimeoutExpired("the deadline passed")
                image = self.next_picture(window_id, pid, left, image)
            except TimeoutExpired:
                raise TimeoutExpired(f"no {what}: {'; '.join(found)}") from None

    def wait_for_picture(self, window_id, problems, what, timeout=DEFAULT_TIMEOUT):
        """The first picture, from the one the window shows now on, in which problems(image)
        finds nothing, with the process that made the window held while each picture is
        looked at (catch_picture); it runs on afterwards. For a picture that stays until the
        test acts (a menu). At the deadline raises TimeoutExpired naming `what` and the
        problems still seen."""
        pid = self.window_pid(window_id)
        with held(pid, timeout):
            return self.catch_picture(window_id, pid, problems, what, timeout)

    def _xdotool(self, *args):
        subprocess.run(
            ["xdotool", *args],
            env=self.environment(),
            check=True,
            timeout=self.timeout,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
        )

    def press_key(self, window_id, key="space"):
        """Focuses the window (with None, leaves the focus where it is), then presses and
        releases `key` (an X keysym name) through XTEST, as a real keyboard would."""
        if window_id is not None:
            self._xdotool("windowfocus", "--sync", str(window_id))
        self._xdotool("key", key)

    def click(self, x, y):
        """Moves the pointer to (x, y) on the screen and clicks its left button, through
        XTEST, as a real mouse would."""
        self._xdotool("mousemove", "--sync", str(round(x)), str(round(y)), "click", "1")

    def resize_window(self, window_id, width, height):
        """Makes the window width x height, as a tiling window manager would, and waits
        until the server has done it."""
        self._xdotool("windowsize", str(window_id), str(width), str(height))
        poll(lambda: self.window_size(window_id) == (width, height), self.timeout,
             f"a window of {width} x {height}")

    def request_close(self, window_id):
        """Asks the window to close the way a window manager's close button does: a
        WM_PROTOCOLS client message carrying WM_DELETE_WINDOW. (Destroying the window or
        killing its client would not be a request.)"""
        window = self.xdisplay.create_resource_object("window", window_id)
        protocols = self.xdisplay.intern_atom("WM_PROTOCOLS")
        delete = self.xdisplay.intern_atom("WM_DELETE_WINDOW")
        offered = window.get_full_property(protocols, Xatom.ATOM)
        if offered is None or delete not in offered.value:
            raise AssertionError("the window does not take WM_DELETE_WINDOW")
        message = event.ClientMessage(
            window=window,
            client_type=protocols,
            data=(32, [delete, X.CurrentTime, 0, 0, 0]),
        )
        # An empty event mask delivers the message to the client that made the window.
        window.send_event(message, event_mask=0)
        self.xdisplay.sync()
