"""Drives programs on a Wayland compositor with no X display for them, for end-to-end tests.

WestonSession is an XSession whose programs see only weston: weston runs nested in the
private Xvfb (its X11 back end, which gives it a seat with a keyboard and a pointer), with its
kiosk shell and one output of the game's size, so that the game's window fills weston's X
window pixel for pixel and the session's screenshots, key presses and holds work on it as on
an X window. Programs get no DISPLAY and no SDL_VIDEODRIVER: they find weston's socket
through WAYLAND_DISPLAY and XDG_RUNTIME_DIR, as on a Wayland desktop without Xwayland.

Weston never asks a window to close: a window's close button is the client's own, drawn by
SDL through libdecor on weston's desktop (desktop=True), and a kiosk shows none, so there a
quit is asked for with SIGTERM.

Needs Debian's weston, with what xsession.py needs.
"""

import os
import struct
import subprocess

from xsession import XSession, _die_with_parent, child_pids, end_process, poll

OUTPUT_WIDTH, OUTPUT_HEIGHT = 900, 700
SOCKET = "wayland-bubbletide"
# The name the game's process goes by, whatever started it (a package's shell, say).
GAME_COMMAND = "bubbletide"
THEME = "clear"
# Room around the game's window on a desktop, for its title bar and the desktop's panel.
DESKTOP_MARGIN = 200


def _write_clear_cursor_theme(directory):
    """A cursor theme in directory whose pointers show nothing: one Xcursor file with a single
    transparent pixel, under the names SDL asks for. Weston draws the cursor a client sets
    into the picture, wherever weston's pointer stands over the game's window (and with no
    X pointer in weston's window it stands at weston's starting point, over the game)."""
    image_type, nominal_size = 0xFFFD0002, 24
    header = struct.pack("<4sIII", b"Xcur", 16, 0x10000, 1)
    toc = struct.pack("<III", image_type, nominal_size, 16 + 12)
    image = struct.pack("<IIIIIIIIII", 36, image_type, nominal_size, 1, 1, 1, 0, 0, 0, 0)
    cursors = os.path.join(directory, THEME, "cursors")
    os.makedirs(cursors)
    for name in ("default", "left_ptr"):
        with open(os.path.join(cursors, name), "wb") as cursor:
            cursor.write(header + toc + image)


def _descendants(pid):
    """pid and every process below it."""
    found, pending = [], [pid]
    while pending:
        current = pending.pop()
        found.append(current)
        pending.extend(child_pids(current))
    return found


def _command(pid):
    try:
        with open(f"/proc/{pid}/comm") as text:
            return text.read().strip()
    except OSError:
        return None


class WestonSession(XSession):
    """A private Xvfb display with weston in it, as a context manager. With seat=False weston
    runs on its headless back end instead, which offers no seat at all: no keyboard, no
    pointer, no window on the X display. With desktop=True weston shows a desktop instead of
    the kiosk: its own shell, on an output larger than the game's window, which it places
    where it likes, with the title bar and buttons the game's SDL draws through libdecor."""

    def __init__(self, *args, seat=True, desktop=False, **kwargs):
        super().__init__(*args, **kwargs)
        self.seat = seat
        self.desktop = desktop
        self.runtime_dir = None
        self.output = None
        self._weston = None

    def __enter__(self):
        super().__enter__()
        try:
            self._start_weston()
        except BaseException:
            self._stop()
            raise
        return self

    def _start_weston(self):
        _write_clear_cursor_theme(os.path.join(self.workdir, "cursors"))
        self.runtime_dir = os.path.join(self.workdir, "runtime")
        os.mkdir(self.runtime_dir, 0o700)
        with open(os.path.join(self.workdir, "weston.log"), "wb") as log:
            self._weston = subprocess.Popen(
                ["weston", "--backend=x11-backend.so" if self.seat else "--backend=headless-backend.so",
                 "--use-pixman",
                 "--shell=desktop-shell.so" if self.desktop else "--shell=kiosk-shell.so",
                 f"--width={OUTPUT_WIDTH + DESKTOP_MARGIN * self.desktop}",
                 f"--height={OUTPUT_HEIGHT + DESKTOP_MARGIN * self.desktop}",
                 f"--socket={SOCKET}", "--idle-time=0", "--no-config"],
                env=self.environment({"XDG_RUNTIME_DIR": self.runtime_dir}),
                stdin=subprocess.DEVNULL,
                stdout=log,
                stderr=log,
                preexec_fn=_die_with_parent,
            )

        def ready():
            if self._weston.poll() is not None:
                with open(os.path.join(self.workdir, "weston.log"), errors="replace") as text:
                    raise RuntimeError("weston ended before it was ready:\n" + text.read())
            if not os.path.exists(os.path.join(self.runtime_dir, SOCKET)):
                return None
            if not self.seat:
                return True
            return next((window.id for window in self.xdisplay.screen().root.query_tree().children
                         if window.get_attributes().map_state == 2), None)

        self.output = poll(ready, self.timeout, "weston's window and socket")
        if not self.seat:
            self.output = None
            return

    def _stop(self):
        for program in self._programs:
            program.kill()
        self._programs.clear()
        if self._weston is not None:
            end_process(self._weston)
            self._weston = None
        super()._stop()

    def program_environment(self, extra):
        """Weston's display and no X display, and no video driver asked for."""
        wayland = {"DISPLAY": None, "WAYLAND_DISPLAY": SOCKET, "XDG_RUNTIME_DIR": self.runtime_dir,
                   "XCURSOR_PATH": os.path.join(self.workdir, "cursors"), "XCURSOR_THEME": THEME}
        return self.environment(dict(wayland, **extra))

    def press_key(self, window_id, key="space"):
        """Presses and releases `key` in weston's window, which has the keyboard from the
        start: the X server's focus follows the pointer, which stays where Xvfb put it, in
        the middle of the screen and of weston's window. Moving the focus could lose weston
        its keyboard: weston 10 drops a focus-in that ends a batch of X events."""
        super().press_key(None, key)

    def click(self, x, y):
        """Clicks at (x, y) of weston's window, which lies at the X screen's top-left corner.
        Weston follows the X pointer's moves by their differences, from where the pointer last
        entered its window: the pointer leaves the window and enters it again right there."""
        width, height = self.window_size(self.output)
        self._xdotool("mousemove", "--sync", str(width + 10), str(height + 10))
        super().click(x, y)

    def _game_pid(self):
        for program in reversed(self._programs):
            if program.running():
                for pid in _descendants(program.pid):
                    if _command(pid) == GAME_COMMAND:
                        return pid
        return None

    def find_windows(self, title, pid=None):
        """Weston's window, once a game runs in it; the title is the game's own business."""
        game = self._game_pid()
        return [self.output] if game is not None and pid in (None, game) else []

    def window_pid(self, window_id):
        """The game's process, the one that draws what weston's window shows."""
        return poll(self._game_pid, self.timeout, "the game's process")
