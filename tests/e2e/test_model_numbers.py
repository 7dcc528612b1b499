"""The end-to-end tests' own numbers for the game's motion and screen, held against the game's.

fish_motion and game_screen state the fish's motion, the screen's size and the columns' speed
again, on purpose, rather than reading them from the game: a test that took the game's numbers
would follow a wrong change. This is the one place that says the two agree. A tuning change
fails here first, naming both numbers; once the new value is meant, the model's number is
changed to match.

Run by CTest with BUBBLETIDE_ROOT (the repository root). By hand:
/usr/bin/python3 test_model_numbers.py.
"""

import glob
import os
import re
import unittest

import fish_motion
import game_screen

ROOT = os.environ.get("BUBBLETIDE_ROOT", "")

# Each model number beside the name the game gives the same fact.
AGREEING = [
    (fish_motion, "SCREEN_HEIGHT", "SCREEN_HEIGHT"),
    (fish_motion, "START_Y", "FISH_START_Y"),
    (fish_motion, "GRAVITY", "GRAVITY"),
    (fish_motion, "MAX_FALL_SPEED", "MAX_FALL_SPEED"),
    (fish_motion, "KICK_SPEED", "KICK_SPEED"),
    (game_screen, "WIDTH", "SCREEN_WIDTH"),
    (game_screen, "HEIGHT", "SCREEN_HEIGHT"),
    (game_screen, "FISH_X0", "FISH_START_X"),
    (game_screen, "SCROLL_SPEED", "SCROLL_SPEED"),
]

_CONSTANT = re.compile(r"\bconstexpr\s+(?:int|double)\s+([A-Z_][A-Z0-9_]*)\s*=\s*(-?[0-9.]+)\s*;")


def game_numbers(root):
    """{name: (value, file)} of every named integer or floating-point constant of the game's
    rules (src/game), a name given twice standing once with each file."""
    found = {}
    for path in sorted(glob.glob(os.path.join(root, "src", "game", "*.[ch]*"))):
        with open(path, encoding="utf-8") as source:
            for name, value in _CONSTANT.findall(source.read()):
                found.setdefault(name, []).append((float(value), os.path.relpath(path, root)))
    return found


class ModelNumbersTest(unittest.TestCase):
    def test_the_models_numbers_are_the_games(self):
        if not ROOT:
            self.skipTest("BUBBLETIDE_ROOT is not set")
        numbers = game_numbers(ROOT)
        for model, ours, theirs in AGREEING:
            with self.subTest(f"{model.__name__}.{ours}"):
                stated = numbers.get(theirs)
                self.assertIsNotNone(
                    stated, f"src/game names no {theirs} for {model.__name__}.{ours} to be "
                    "held against")
                self.assertEqual(len({value for value, _ in stated}), 1,
                                 f"the game gives {theirs} more than one value: {stated}")
                value, where = stated[0]
                self.assertEqual(
                    getattr(model, ours), value,
                    f"{model.__name__}.{ours} is {getattr(model, ours):g}, the game's {theirs} "
                    f"({where}) is {value:g}: change the model's number once the game's is "
                    "meant")


if __name__ == "__main__":
    unittest.main()
