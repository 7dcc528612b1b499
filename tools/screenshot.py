#!/usr/bin/python3
"""Takes the README's screenshot from the built game in a real X window.

Usage: tools/screenshot.py [GAME [OUT.png]]
  (defaults build/bubbletide and docs/screenshot.png; run from anywhere; needs what
  tests/e2e/ needs, Debian's xvfb, xdotool, python3-xlib and python3-pil, and python3-numpy)

The game runs from the repository root in a private Xvfb display (tests/e2e/xsession.py)
and is played with real key presses: a simple pilot reads each frame, finds the fish by
its orange and the next opening by the sea between a column's two pipes, and kicks
whenever the fish has sunk below the opening's middle. The picture is taken once a
scoring round is under way and a hanging pipe has scrolled in under the score, where the
score has to stay readable.
"""
import os
import sys
import time

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

import game_screen  # noqa: E402  (found through the path above)
from xsession import XSession, poll  # noqa: E402

SEA = np.array(game_screen.SEA)
FISH_X0, FISH_X1 = game_screen.FISH_X0, game_screen.FISH_X1
PIPE_WIDTH = 88
SCORE_X = 100  # the middle of "Score: N"
KICK_EVERY = 0.2  # s: a kick lifts the fish for a third of a second
GIVE_UP = 60.0  # s of trying, over as many rounds as it takes


def frame(x, window):
    shot = x.screenshot(window)
    return shot, np.frombuffer(shot.rgb, dtype=np.uint8).reshape(shot.height, shot.width, 3)


def fish_middle(pixels):
    """The middle row of the fish's orange, or None."""
    r, g, b = np.moveaxis(pixels[:, FISH_X0:FISH_X1].astype(int), 2, 0)
    orange = (r > 200) & (g > 80) & (g < 200) & (b < 90)
    rows = np.nonzero(orange.any(axis=1))[0]
    return None if len(rows) == 0 else (rows[0] + rows[-1]) / 2


def columns(pixels):
    """(left, right) of each column on screen, from row 5, which every hanging pipe covers
    and nothing else reaches."""
    stone = np.any(pixels[5] != SEA, axis=1)
    edges = np.flatnonzero(np.diff(np.concatenate([[0], stone.astype(int), [0]])))
    return list(zip(edges[::2], edges[1::2] - 1))


def opening(pixels, left, right):
    """(first, last) sea row between a column's two pipes, looked for down its middle."""
    middle = pixels[: game_screen.GROUND_LINE_TOP, (left + right) // 2]
    sea = np.all(middle == SEA, axis=1)
    rows = np.flatnonzero(sea)
    return (rows[0], rows[-1]) if len(rows) else None


def fly(x, window, out):
    """Plays until the picture is there; True once it is saved."""
    last_kick = 0.0
    deadline = time.monotonic() + GIVE_UP
    while time.monotonic() < deadline:
        shot, pixels = frame(x, window)
        if not game_screen.menu_problems(shot):
            x.press_key(window)  # crashed, or not started yet: a new round
            time.sleep(0.3)
            continue
        fish = fish_middle(pixels)
        if fish is None:
            continue
        seen = columns(pixels)
        ahead = [(l, r) for l, r in seen if r >= FISH_X0 - 4]
        target = 350.0
        if ahead:
            gap = opening(pixels, *ahead[0])
            if gap is not None:
                target = (gap[0] + gap[1]) / 2
        # A whole hanging pipe right under the words, and the next column already in:
        # the round has scored, and the fish is alive in it.
        under_score = any(
            abs((l + r) / 2 - SCORE_X) <= 14 and r - l + 1 == PIPE_WIDTH for l, r in seen
        )
        if under_score and len(seen) >= 2 and not game_screen.score_problems(shot):
            shot.save_png(out)
            return True
        now = time.monotonic()
        if fish > target + 8 and now - last_kick > KICK_EVERY:
            x.press_key(window)
            last_kick = now
    return False


def main():
    args = sys.argv[1:] + [None, None]
    game = os.path.abspath(args[0] or os.path.join(ROOT, "build", "bubbletide"))
    out = os.path.abspath(args[1] or os.path.join(ROOT, "docs", "screenshot.png"))
    with XSession() as x:
        program = x.launch([game], cwd=ROOT)
        window = x.wait_for_window("Bubbletide", program=program)
        poll(lambda: not game_screen.menu_problems(x.screenshot(window)), what="menu")
        if not fly(x, window, out):
            sys.exit("screenshot.py: no picture of a round with a pipe under the score in time")
    print(out)


if __name__ == "__main__":
    main()
