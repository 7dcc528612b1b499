"""Proof of the Linux release package, dist/bubbletide-linux-x86_64.run (tests/release/linux_check
builds it and runs this): it loads with glibc alone, no newer than Debian 11's 2.31, draws and
decodes what the development build does, passes the development package's own tests, and
plays a round from an empty directory, here and on a minimal Debian 11 machine
(tests/fresh/fresh_root.py) that has none of the media libraries, there also with its TMPDIR
on a tmpfs mounted noexec. Runs as root (the fresh machine needs it). The 64-bit ARM
package's proof (test_arm64.py) runs these tests too, on an arm64 machine.

Environment: BUBBLETIDE_PACKAGE (the package), BUBBLETIDE_ROOT (the repository root),
EXPECTED_MEDIA_DUMP and RELEASE_MEDIA_DUMP (media_dump from build/ and from the release tree),
MUSIC_START (the end-to-end tests' decoding of the music's start, from build/).
"""

import contextlib
import functools
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "fresh"))
sys.path.insert(0, os.path.join(HERE, "..", "faults"))

import compare_media  # noqa: E402
from fresh_root import FreshRoot  # noqa: E402
# The files fuzzing found, given to the package's game in place of its assets.
from fuzz_findings import FuzzFindingTest  # noqa: E402,F401
import test_game  # noqa: E402
# The development package's own tests, run here on the release package.
from test_package import DamagedPackageTest, EndingTest, PlayTest  # noqa: E402,F401
from test_package import own_output  # noqa: E402
from weston_session import WestonSession  # noqa: E402
from xsession import XSession, poll  # noqa: E402

PACKAGE = os.environ.get("BUBBLETIDE_PACKAGE", "")
ROOT = os.environ.get("BUBBLETIDE_ROOT", "")
EXPECTED_MEDIA_DUMP = os.environ.get("EXPECTED_MEDIA_DUMP", "")
RELEASE_MEDIA_DUMP = os.environ.get("RELEASE_MEDIA_DUMP", "")

# What SDL needs of a machine to open an X11 window: the X client library and its
# extension library (the other X libraries it can use it does without).
X_CLIENT_PACKAGES = ["libx11-6", "libxext6"]
# Libraries the package brings its own copy of, which the fresh machine must not have.
MEDIA_LIBRARIES = re.compile(r"lib(SDL2|png|mpg123|freetype|harfbuzz)[^/]*\.so")

# glibc's own libraries: all the release game may load by itself, besides its dynamic loader.
GLIBC_LIBRARIES = {"libc.so.6", "libm.so.6", "libdl.so.2", "libpthread.so.0", "librt.so.1"}
# The dynamic loader glibc's programs name on each processor (readelf's "Machine:").
LOADERS = {
    "Advanced Micro Devices X86-64": "/lib64/ld-linux-x86-64.so.2",
    "AArch64": "/lib/ld-linux-aarch64.so.1",
}
# The newest glibc the game may need: Debian 11's (Ubuntu 20.04 has 2.31 too; the Red Hat
# Enterprise Linux 9 family 2.34), and the Debian release it is played on here.
NEWEST_GLIBC = (2, 31)
OLDEST_SUITE = "bullseye"
# Where the noexec test machine's TMPDIR is, and the name of a directory a run unpacks into.
NOEXEC_TMP = "/root/noexec-tmp"
UNPACKED = re.compile(r"^bubbletide\.[A-Za-z0-9]{10}$")

_machines = contextlib.ExitStack()
_oldest_roots = {}


def oldest_root(architecture=None):
    """The one minimal Debian 11 machine of the architecture (the build machine's if None),
    with only the X client libraries added, that every test here plays the package on: made
    when first asked for, and removed once the module's tests are done (unittest does that
    whenever it goes on to another module's tests, so it is made again if asked for after)."""
    root = _oldest_roots.get(architecture)
    if root is None or root.path is None:
        if not any(known.path for known in _oldest_roots.values()):
            unittest.addModuleCleanup(_machines.close)
        root = _machines.enter_context(FreshRoot(
            packages=X_CLIENT_PACKAGES, architecture=architecture, suite=OLDEST_SUITE))
        _oldest_roots[architecture] = root
    return root


def needs(setting, why):
    if not setting:
        raise unittest.SkipTest(why)


def unpack(package, directory):
    """The package's files, as makeself unpacks them, without running the game."""
    subprocess.run(
        [package, "--noexec", "--quiet", "--target", directory],
        check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
    )
    return directory


def readelf(option, path):
    return subprocess.run(["readelf", option, "--wide", path], check=True, capture_output=True,
                          text=True).stdout


class LinkageTest(unittest.TestCase):
    def test_the_game_needs_only_glibc_and_says_which_version(self):
        needs(PACKAGE, "BUBBLETIDE_PACKAGE is not set")
        with tempfile.TemporaryDirectory() as scratch:
            game = os.path.join(unpack(PACKAGE, os.path.join(scratch, "unpacked")), "bubbletide")
            machine = re.search(r"Machine:\s+(.+)", readelf("--file-header", game)).group(1)
            interpreter = re.search(r"program interpreter: ([^]]+)\]",
                                    readelf("--program-headers", game)).group(1)
            dynamic = readelf("--dynamic", game)
            symbols = subprocess.run(["objdump", "-T", game], check=True, capture_output=True,
                                     text=True).stdout
        needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^]]+)\]", dynamic)
        print(f"\n{machine}: loaded by {interpreter}; NEEDED: {' '.join(needed)}",
              file=sys.stderr)
        self.assertIn(machine, LOADERS)
        self.assertEqual(interpreter, LOADERS[machine])
        self.assertTrue(needed)
        self.assertLessEqual(set(needed), GLIBC_LIBRARIES | {os.path.basename(interpreter)},
                             "needs more than glibc")
        self.assertNotRegex(dynamic, r"\((RPATH|RUNPATH)\)")
        # objdump -T: each dynamic symbol with the version it is bound to.
        versions = {name: tuple(int(part) for part in version.split("."))
                    for version, name in re.findall(r"\(?GLIBC_([0-9.]+)\)?\s+(\S+)$", symbols,
                                                    re.MULTILINE)}
        self.assertTrue(versions, "no GLIBC_ symbol versions")
        highest = ".".join(str(part) for part in max(versions.values()))
        print(f"highest glibc symbol version needed: GLIBC_{highest}", file=sys.stderr)
        newer = sorted(f"{name} ({'.'.join(map(str, version))})"
                       for name, version in versions.items() if version > NEWEST_GLIBC)
        self.assertEqual(newer, [], "symbols of a glibc newer than the oldest supported")


class SameMediaTest(unittest.TestCase):
    """The release build against the build it must match (the development build; for the ARM
    package, the x86-64 release build): the frames of a seeded session and the decoded sounds
    (tests/release/media_dump.cpp, compare_media.py)."""

    # The session's length in frames; None for media_dump's own, the whole seeded session.
    FRAMES = None

    def dump_arguments(self, out):
        return [out] + ([str(self.FRAMES)] if self.FRAMES else [])

    def start_dump(self, program, out):
        """Starts media_dump writing into out; returns a function that waits for it to end
        successfully and returns what it printed."""
        run = subprocess.Popen([program, *self.dump_arguments(out)], cwd=ROOT,
                               stdout=subprocess.PIPE, text=True)

        def finish():
            printed = run.communicate()[0]
            self.assertEqual(run.returncode, 0, printed)
            return printed
        return finish

    def start_release_dump(self, out):
        return self.start_dump(RELEASE_MEDIA_DUMP, out)

    def test_release_build_draws_and_decodes_like_the_development_build(self):
        needs(EXPECTED_MEDIA_DUMP and RELEASE_MEDIA_DUMP and ROOT, "media_dump paths are not set")
        with tempfile.TemporaryDirectory() as scratch:
            expected, release = os.path.join(scratch, "expected"), os.path.join(scratch, "release")
            os.mkdir(expected)
            os.mkdir(release)
            runs = [("expected", self.start_dump(EXPECTED_MEDIA_DUMP, expected)),
                    ("release", self.start_release_dump(release))]
            print(file=sys.stderr)
            for name, finish in runs:
                print(f"{name} media_dump: {finish().strip()}", file=sys.stderr)
            sys.stdout.flush()
            self.assertEqual(compare_media.main(expected, release), 0)


class PackagedRoundTest(test_game.GameTestCase):
    """The package copied alone into an empty directory and played as a player would."""

    @classmethod
    def setUpClass(cls):
        needs(PACKAGE, "BUBBLETIDE_PACKAGE is not set")
        os.makedirs(test_game.SCREENSHOTS, exist_ok=True)
        cls.x = cls.enterClassContext(cls.SESSION())

    def launch_package(self):
        play_dir = tempfile.mkdtemp(prefix="bubbletide-release-")
        self.addCleanup(shutil.rmtree, play_dir, ignore_errors=True)
        return self.x.launch([shutil.copy(PACKAGE, play_dir)], cwd=play_dir)

    def start_game(self):
        self.game = self.launch_package()
        def shown():
            if not self.game.running():
                self.fail(f"package ended with {self.game.process.returncode}:\n"
                          f"{self.game.stderr()}")
            # The window is the game's, a child of the package's shell: known by its title.
            return self.x.find_windows(test_game.TITLE)

        self.window = poll(shown, test_game.DEADLINE, "game window")[0]
        return self.game

    def close(self):
        self.x.request_close(self.window)

    def test_menu_round_with_a_kick_crash_next_round_and_close(self):
        game = self.start_game()
        self.play_round_crash_and_next_round(game, kicks=1)
        self.close()
        self.assertEqual(game.wait_exit(test_game.DEADLINE), 0, game.stderr())
        self.assertNotIn("bubbletide:", game.stderr())


class Depth30RoundTest(PackagedRoundTest):
    """The same round on an X screen of depth 30, where SDL gives the window no surface."""

    SESSION = functools.partial(XSession, screen="1280x1024x30")


class WaylandRoundTest(PackagedRoundTest):
    """The same round on weston with no X display for the game: SDL's Wayland driver. Weston's
    kiosk shows no title bar to close the window with (WaylandCloseTest clicks the one on
    weston's desktop), so the game is asked to quit with SIGTERM."""

    SESSION = WestonSession

    def close(self):
        os.kill(self.x.window_pid(self.window), signal.SIGTERM)


class WaylandCloseTest(test_game.WaylandCloseTest):
    """The package's game closed with its title bar's button on a Wayland desktop."""

    def setUp(self):
        needs(PACKAGE, "BUBBLETIDE_PACKAGE is not set")

    def launch(self, weston):
        play_dir = tempfile.mkdtemp(prefix="bubbletide-release-")
        self.addCleanup(shutil.rmtree, play_dir, ignore_errors=True)
        return weston.launch([shutil.copy(PACKAGE, play_dir)], cwd=play_dir)


class FreshMachineTest(PackagedRoundTest):
    """The same round on a minimal Debian 11 machine, the oldest system the package runs on,
    with only the X client libraries added: no SDL, libpng, mpg123 or FreeType."""

    # What the package's start is given besides the display's variables.
    ENVIRONMENT = {}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.root = cls.fresh_root()

    @classmethod
    def fresh_root(cls):
        return oldest_root()

    def launch_package(self):
        self.root.copy_in(PACKAGE, "/root/play/bubbletide.run")
        return self.root.launch(self.x, ["/root/play/bubbletide.run"], cwd="/root/play",
                                env=self.ENVIRONMENT)

    def test_the_machine_has_glibc_2_31_and_none_of_the_media_libraries(self):
        self.assertEqual(self.root.run("getconf GNU_LIBC_VERSION").stdout.strip(),
                         "glibc " + ".".join(map(str, NEWEST_GLIBC)))
        present = [path for path in self.root.files() if MEDIA_LIBRARIES.search(path)]
        self.assertEqual(present, [])


class FreshMachineNoexecTmpdirTest(FreshMachineTest):
    """On the same machine, with TMPDIR on a tmpfs mounted noexec, as hardened systems mount
    /tmp: the package runs the game from elsewhere and leaves nothing behind; where nowhere
    lets it, it says so in one line. (Named to run next to FreshMachineTest, which shares
    its machine.)"""

    ENVIRONMENT = {"TMPDIR": NOEXEC_TMP}
    test_the_machine_has_glibc_2_31_and_none_of_the_media_libraries = None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if not os.path.ismount(cls.root.inside(NOEXEC_TMP)):
            cls.root.mount_tmpfs(NOEXEC_TMP, "noexec,mode=1777")

    def left_behind(self):
        """The directories of the package's runs still on the machine (the noexec tmpfs is
        mounted, so not among its files)."""
        paths = self.root.files() + os.listdir(self.root.inside(NOEXEC_TMP))
        return [path for path in paths if UNPACKED.match(os.path.basename(path))]

    def test_menu_round_with_a_kick_crash_next_round_and_close(self):
        super().test_menu_round_with_a_kick_crash_next_round_and_close()
        self.assertEqual(own_output(self.game), "")
        self.assertEqual(self.left_behind(), [])

    def test_says_in_one_line_when_no_directory_lets_the_game_run(self):
        self.root.copy_in(PACKAGE, f"{NOEXEC_TMP}/bubbletide.run")
        self.addCleanup(os.remove, self.root.inside(f"{NOEXEC_TMP}/bubbletide.run"))
        # Started through sh, as it cannot be from there; its home is noexec too.
        result = self.root.run(f"HOME={NOEXEC_TMP} TMPDIR={NOEXEC_TMP} "
                               f"sh {NOEXEC_TMP}/bubbletide.run", check=False)
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertRegex(result.stdout, r"\A[^\n]*: cannot run the game from TMPDIR "
                         rf"\({NOEXEC_TMP}\)[^\n]*noexec[^\n]*\n\Z")
        self.assertEqual(self.left_behind(), [])


if __name__ == "__main__":
    unittest.main()
