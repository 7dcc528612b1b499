"""Proof of the 64-bit ARM packages, dist/bubbletide-linux-aarch64.run and
dist/bubbletide_<version>_arm64.deb (tests/release/arm64_check builds them and runs this): the
tests the x86-64 packages pass (test_linux_release.py, test_deb.py), here on minimal arm64
machines under qemu (tests/fresh/fresh_root.py) with only the X client libraries added, one
of Debian 12 and, for the .run, one of Debian 11, in this order:

- the .run's game needs only glibc, with the ARM dynamic loader, and no newer than 2.31;
- the ARM release build draws the frames of a seeded session (its first 1,800 frames, which
  hold every kind of picture the game draws) and decodes the sounds as the x86-64 release
  build does, run on the ARM machine (and says how long a frame takes there);
- the .run, from an empty directory on the Debian 11 machine (glibc 2.31), which has no
  media library, shows its first menu right, plays a round with the music from its beginning,
  and ends on a close (the round's course frame by frame, kicks, crash and next round, is the
  same code as on x86-64, whose proofs play it through: replayed under qemu, at about 90 ms a
  frame, it would prove nothing more than the media comparison above does);
- the .deb passes Debian's checkers and holds what the amd64 one does, byte for byte but for
  the game itself, under the same control fields but for its architecture and dependencies;
- apt installs the .deb on the Debian 12 machine, its menu entry plays a round, and purging it
  leaves none of its files.

Runs as root. Environment: BUBBLETIDE_PACKAGE (the .run), BUBBLETIDE_DEB (the .deb, with
BUBBLETIDE_DEB_ARCHITECTURE=arm64), AMD64_DEB (the amd64 .deb), BUBBLETIDE_ROOT (the repository
root), EXPECTED_MEDIA_DUMP (media_dump of the x86-64 release tree), RELEASE_MEDIA_DUMP (that
of the ARM release tree), MUSIC_START (the end-to-end tests' decoding of the music's start,
from build/).
"""

import contextlib
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "fresh"))

from fresh_root import FreshRoot  # noqa: E402
import game_screen  # noqa: E402
import test_deb  # noqa: E402
import test_game  # noqa: E402
import test_linux_release  # noqa: E402

ARCHITECTURE = "arm64"
AMD64_DEB = os.environ.get("AMD64_DEB", "")
# The control fields that tell the two architectures' packages apart.
ARCHITECTURE_FIELDS = {"Architecture", "Depends", "Installed-Size"}
# Where media_dump runs on the ARM machine, with the assets it reads from its working directory.
MEDIA_DIR = "/root/media"

_machine = contextlib.ExitStack()
_root = None


def arm64_root():
    """The one arm64 Debian 12 machine the media comparison and the .deb's tests run on,
    made when first asked for and removed once the module's tests are done."""
    global _root
    if _root is None:
        _root = _machine.enter_context(
            FreshRoot(packages=test_linux_release.X_CLIENT_PACKAGES, architecture=ARCHITECTURE))
        unittest.addModuleCleanup(_machine.close)
    return _root


class LinkageTest(test_linux_release.LinkageTest):
    pass


class SameMediaTest(test_linux_release.SameMediaTest):
    # Under qemu a frame takes some 90 to 150 ms. The session's first 1,800 frames draw every
    # kind of thing there is to draw (the fish, columns, the score, the round's crash with the
    # menu and its prompt over it, the next round's start); the rest of it replays the same
    # code, which the x86-64 proofs compare frame by frame.
    FRAMES = 1800

    def start_release_dump(self, out):
        test_linux_release.needs(test_linux_release.RELEASE_MEDIA_DUMP,
                                 "RELEASE_MEDIA_DUMP is not set")
        root = arm64_root()
        shutil.rmtree(root.inside(MEDIA_DIR), ignore_errors=True)
        root.copy_in(os.path.join(test_linux_release.ROOT, "assets"), f"{MEDIA_DIR}/assets")
        root.copy_in(test_linux_release.RELEASE_MEDIA_DUMP, f"{MEDIA_DIR}/media_dump")

        def finish():
            # While the x86-64 build's runs on the build machine.
            command = " ".join(["mkdir out && ./media_dump", *self.dump_arguments("out")])
            printed = root.run(command, cwd=MEDIA_DIR).stdout
            shutil.copytree(root.inside(f"{MEDIA_DIR}/out"), out, dirs_exist_ok=True)
            shutil.rmtree(root.inside(MEDIA_DIR))
            return printed
        return finish


class FreshMachineTest(test_linux_release.FreshMachineTest):
    # See the module's docstring: the round played through is the x86-64 proofs'.
    test_menu_round_with_a_kick_crash_next_round_and_close = None

    @classmethod
    def fresh_root(cls):
        return test_linux_release.oldest_root(ARCHITECTURE)

    def test_first_menu_a_round_with_its_music_and_close(self):
        game = self.start_game()
        self.wait_for_picture(
            "first-menu", game_screen.menu_problems, game_screen.black_around_box_problems)
        self.start_round("round-start")
        # The round's sound judged once it has ended by itself, the game in its menu.
        self.round_over("crash")
        self.x.request_close(self.window)
        self.assertEqual(game.wait_exit(test_game.DEADLINE), 0, game.stderr())
        self.assertNotIn("bubbletide:", game.stderr())


class PackageTest(test_deb.PackageTest):
    # Its metainfo is the amd64 package's, byte for byte (below), which test_deb.py holds to
    # Debian 13's AppStream.
    test_metainfo_passes_debian_13s_appstream_1_0 = None

    def test_holds_what_the_amd64_package_holds(self):
        test_linux_release.needs(os.path.isfile(AMD64_DEB), "AMD64_DEB names no package")
        with tempfile.TemporaryDirectory() as amd64_tree:
            subprocess.run(["dpkg-deb", "--extract", AMD64_DEB, amd64_tree], check=True)
            amd64_entries = test_deb.package_entries(AMD64_DEB)
            self.assertEqual(self.entries, amd64_entries)
            for path, (mode, _) in self.entries.items():
                if mode.startswith("-") and path != test_deb.GAME:
                    self.assertEqual(test_deb.sha256(self.path(path)),
                                     test_deb.sha256(os.path.join(amd64_tree, path.lstrip("/"))),
                                     path)
        fields = {name: self.field(name) for name in self.control_fields()}
        amd64 = {name: test_deb.output("dpkg-deb", "--field", AMD64_DEB, name).strip()
                 for name in fields}
        for name in sorted(set(fields) - ARCHITECTURE_FIELDS):
            self.assertEqual(fields[name], amd64[name], name)

    def control_fields(self):
        control = test_deb.output("dpkg-deb", "--field", test_deb.PACKAGE)
        return [line.split(":")[0] for line in control.splitlines() if line[:1].isalpha()]


class DebFreshMachineTest(test_deb.FreshMachineTest):
    def fresh_root(self):
        return arm64_root()


def load_tests(loader, tests, pattern):
    # The .run's tests first, then the .deb's, which install its libraries.
    ordered = unittest.TestSuite()
    for case in (LinkageTest, SameMediaTest, FreshMachineTest, PackageTest, DebFreshMachineTest):
        ordered.addTests(loader.loadTestsFromTestCase(case))
    return ordered


if __name__ == "__main__":
    unittest.main()
