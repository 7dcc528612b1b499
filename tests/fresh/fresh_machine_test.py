"""The README's two commands, on a freshly installed Debian 12 machine.

A minimal Debian 12 root (tests/fresh/fresh_root.py) stands in for the new machine; this
checkout is cloned into root's home there, as a new user would have it. Then:

1. `./scripts/play`, with the game's window on an X server this test started: it must
   install what it needs, build the game and show the menu; a close request must end it with
   status 0. A second start must show the menu again within seconds.
2. `./scripts/test`, to the end: any failure fails this test.

Prints the minutes each stage took. Run as root by scripts/test-fresh-machine (which
installs what this needs), from CI, which runs the test suite here only; not part of the
README's test command itself, which runs inside the root. By hand:
/usr/bin/python3 tests/fresh/fresh_machine_test.py
"""

import contextlib
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

import game_screen  # noqa: E402
from fresh_root import FreshRoot  # noqa: E402
from xsession import XSession  # noqa: E402

REPOSITORY = os.path.abspath(os.path.join(HERE, "..", ".."))
CHECKOUT = "/root/bubbletide"
TITLE = "Bubbletide"
# Installing the packages and building the game from nothing, on a slow machine.
FIRST_PLAY_TIMEOUT = 30 * 60
SECOND_PLAY_TIMEOUT = 60
TEST_TIMEOUT = 60 * 60
PICTURE_TIMEOUT = 20


class StageClock:
    """Prints how long each stage took, as it ends, and a summary at the end."""

    def __init__(self):
        self.stages = []

    def run(self, name, action):
        print(f"== {name}", flush=True)
        started = time.monotonic()
        result = action()
        minutes = (time.monotonic() - started) / 60
        self.stages.append((name, minutes))
        print(f"== {name}: {minutes:.1f} min", flush=True)
        return result

    def summary(self):
        print("\nfresh-machine stages:")
        for name, minutes in self.stages:
            print(f"  {minutes:6.1f} min  {name}")


def clone_into(root):
    """A clone of this checkout's HEAD in root's home, with its own copy of every object."""
    subprocess.run(
        ["git", "clone", "--quiet", "--no-hardlinks", REPOSITORY, root.inside(CHECKOUT)],
        check=True,
    )


def play(root, x, timeout):
    """Starts ./scripts/play in the root, waits for the menu, closes the window and checks
    that the game ended with status 0. Returns the seconds until the menu showed."""
    started = time.monotonic()
    game = root.launch(x, ["./scripts/play"], cwd=CHECKOUT)
    window = x.wait_for_window(TITLE, timeout, program=game)
    try:
        x.wait_for_picture(window, game_screen.menu_problems, "menu", PICTURE_TIMEOUT)
    except AssertionError as error:
        raise AssertionError(f"{error}\n{game.stderr()}") from None
    shown = time.monotonic() - started
    x.request_close(window)
    status = game.wait_exit(PICTURE_TIMEOUT)
    if status != 0:
        raise AssertionError(f"./scripts/play ended with {status}:\n{game.stderr()}")
    return shown


def run_tests(root):
    """./scripts/test in the root; its output goes to this test's own."""
    result = root.run("./scripts/test", cwd=CHECKOUT, timeout=TEST_TIMEOUT, check=False,
                      capture=False)
    if result.returncode != 0:
        raise AssertionError(f"./scripts/test in the fresh root failed ({result.returncode})")


def main():
    clock = StageClock()
    try:
        with contextlib.ExitStack() as stack:
            root = clock.run(
                "a minimal Debian 12 root (mmdebstrap, minbase)",
                lambda: stack.enter_context(FreshRoot()),
            )
            clone_into(root)
            with XSession() as x:
                first = clock.run(
                    "./scripts/play, first run: install, build, menu, close",
                    lambda: play(root, x, FIRST_PLAY_TIMEOUT),
                )
                second = clock.run(
                    "./scripts/play, second run", lambda: play(root, x, SECOND_PLAY_TIMEOUT)
                )
                print(f"menu shown {first:.0f} s after the first start, "
                      f"{second:.1f} s after the second")
            clock.run("./scripts/test", lambda: run_tests(root))
    finally:
        clock.summary()


if __name__ == "__main__":
    main()
