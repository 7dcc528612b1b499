"""Proof of the Windows release zip, dist/bubbletide-windows-x86_64.zip (tests/release/windows_check
builds it and runs this): what it holds and how it is packed, that the game in it is a GUI
program that loads only Windows' own DLLs, and, under Debian's Wine in a private X server, that
the game unpacked from it plays a round and reports a missing asset in a message box.

Environment: BUBBLETIDE_ZIP (the zip), BUBBLETIDE_ROOT (the repository root), MUSIC_START (the
end-to-end tests' decoding of the music's start, from build/), E2E_SCREENSHOTS.
"""

import contextlib
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

import test_game  # noqa: E402
import test_linux_release  # noqa: E402
from xsession import XSession, poll  # noqa: E402

ZIP = os.environ.get("BUBBLETIDE_ZIP", "")
ROOT = os.environ.get("BUBBLETIDE_ROOT", "")
FOLDER = "Bubbletide/"
GAME = FOLDER + "bubbletide.exe"

# DLLs that every 64-bit Windows has: all the game may load besides any shipped beside it.
WINDOWS_DLLS = {
    "advapi32.dll", "gdi32.dll", "imm32.dll", "kernel32.dll", "msvcrt.dll", "ole32.dll",
    "oleaut32.dll", "setupapi.dll", "shell32.dll", "user32.dll", "version.dll", "winmm.dll",
}

# A phrase of each licence text of the libraries in the game, by its file in LICENSES/ (which
# also holds the repository's own LICENSES/, the font's licence among them).
LICENCES = {
    "SDL2-zlib.txt": "This software is provided 'as-is'",
    "SDL2_image-zlib.txt": "This software is provided 'as-is'",
    "SDL2_mixer-zlib.txt": "This software is provided 'as-is'",
    "SDL2_ttf-zlib.txt": "This software is provided 'as-is'",
    "FreeType-FTL.txt": "The FreeType Project LICENSE",
    "mingw-w64-runtime.txt": "License: ZPL-2.1",
}

# Wine's own prefix for each test class, in a scratch directory; no prompts to install its
# .NET and browser engines; none of its own diagnostics on the game's stderr.
WINE_ENVIRONMENT = {
    "WINEARCH": "win64",
    "WINEDLLOVERRIDES": "mscoree,mshtml=",
    "WINEDEBUG": "-all",
}
WINEBOOT_TIMEOUT = 180


def needs(setting, why):
    if not setting:
        raise unittest.SkipTest(why)


def unpack(directory):
    """The zip unpacked into directory, as a player would; returns the game's folder."""
    with zipfile.ZipFile(ZIP) as archive:
        archive.extractall(directory)
    return os.path.join(directory, FOLDER)


def windows_path(path):
    """How the game under Wine sees a path of this machine: on its Z: drive, the root."""
    return "Z:" + os.path.realpath(path).replace("/", "\\")


class WinePrefix:
    """A Wine prefix in `directory`, for programs on the X session's display."""

    def __init__(self, x, directory):
        self.x = x
        self.directory = directory
        self.env = dict(WINE_ENVIRONMENT, WINEPREFIX=os.path.join(directory, "prefix"))

    def run(self, argv, timeout):
        """Runs a Wine tool in the prefix, its output kept in a log shown if it fails."""
        log = os.path.join(self.directory, "wine.log")
        with open(log, "ab") as out:
            status = subprocess.run(
                argv, env=self.x.environment(self.env), stdin=subprocess.DEVNULL, stdout=out,
                stderr=out, timeout=timeout,
            ).returncode
        if status != 0:
            with open(log, errors="replace") as text:
                raise RuntimeError(f"{' '.join(argv)} ended with {status}:\n{text.read()}")

    def launch(self, folder):
        """Starts the game in folder, from there, under Wine on the X session's display."""
        # The session asks SDL for its X11 driver, which only the Linux build has. SDL's disk
        # audio file keeps the session's Unix path: Wine reads a path that begins with a slash
        # as one on the current drive, Z:, whose root is this machine's.
        return self.x.launch(["wine", os.path.join(folder, "bubbletide.exe")], cwd=folder,
                             env=dict(self.env, SDL_VIDEODRIVER="windows"))


@contextlib.contextmanager
def fresh_wine_prefix(x):
    """A new WinePrefix in a scratch directory, made by wineboot. Leaving stops the prefix's
    wineserver, and so every Windows process in it, and removes the directory, whichever way
    the block ends."""
    prefix = WinePrefix(x, tempfile.mkdtemp(prefix="bubbletide-wine-"))
    try:
        prefix.run(["wineboot", "--init"], WINEBOOT_TIMEOUT)
        yield prefix
    finally:
        try:
            if os.path.isdir(prefix.env["WINEPREFIX"]):
                prefix.run(["wineserver", "--kill"], test_game.DEADLINE)
        finally:
            shutil.rmtree(prefix.directory, ignore_errors=True)


def assert_packed_alike(test, archive):
    """The entries of a zip made by packaging/make_zip.py: sorted, alike in time, with
    MS-DOS attributes and no extra fields."""
    names = archive.namelist()
    test.assertEqual(names, sorted(names))
    entries = archive.infolist()
    test.assertEqual(len({entry.date_time for entry in entries}), 1)
    for entry in entries:
        with test.subTest(entry=entry.filename):
            test.assertEqual(entry.create_system, 0, "not MS-DOS attributes")
            test.assertEqual(entry.external_attr, 0x10 if entry.is_dir() else 0x20)
            test.assertEqual(entry.extra, b"")


class ContentsTest(unittest.TestCase):
    def setUp(self):
        needs(ZIP and ROOT, "BUBBLETIDE_ZIP and BUBBLETIDE_ROOT are not set")
        self.archive = self.enterContext(zipfile.ZipFile(ZIP))
        self.names = self.archive.namelist()

    def test_one_folder_with_the_game_its_assets_licences_and_readme(self):
        self.assertTrue(all(name.startswith(FOLDER) for name in self.names), self.names)
        self.assertIn(GAME, self.names)
        self.assertIn(FOLDER + "README.txt", self.names)
        assets = sorted(os.listdir(os.path.join(ROOT, "assets")))
        self.assertEqual(
            sorted(name for name in self.names if re.fullmatch(FOLDER + "assets/[^/]+", name)),
            [FOLDER + "assets/" + name for name in assets])
        for directory in ("assets", "LICENSES"):
            for name in os.listdir(os.path.join(ROOT, directory)):
                with self.subTest(file=f"{directory}/{name}"), \
                        open(os.path.join(ROOT, directory, name), "rb") as file:
                    self.assertEqual(self.archive.read(f"{FOLDER}{directory}/{name}"), file.read())
        with open(os.path.join(ROOT, "LICENSE"), "rb") as licence:
            self.assertEqual(self.archive.read(FOLDER + "LICENSES/MIT-Bubbletide.txt"),
                             licence.read())
        for name, phrase in LICENCES.items():
            with self.subTest(licence=name):
                text = self.archive.read(FOLDER + "LICENSES/" + name).decode()
                self.assertIn(phrase, text)

    def test_entries_are_sorted_alike_in_time_and_carry_no_system_attributes(self):
        assert_packed_alike(self, self.archive)


def read_game(tool, text=True):
    """What a tool (argv without the file) says of the game in the zip."""
    with zipfile.ZipFile(ZIP) as archive, tempfile.TemporaryDirectory() as scratch:
        game = archive.extract(GAME, scratch)
        return subprocess.run(tool + [game], check=True, capture_output=True, text=text).stdout


class GameExecutableTest(unittest.TestCase):
    def setUp(self):
        needs(ZIP and ROOT, "BUBBLETIDE_ZIP and BUBBLETIDE_ROOT are not set")

    def test_a_gui_program_that_loads_only_windows_own_dlls(self):
        with zipfile.ZipFile(ZIP) as archive:
            shipped = {os.path.basename(name).lower() for name in archive.namelist()
                       if name.lower().endswith(".dll")}
        headers = read_game(["x86_64-w64-mingw32-objdump", "--private-headers"])
        self.assertIn("file format pei-x86-64", headers)
        self.assertRegex(headers, r"\nSubsystem\s+00000002\s+\(Windows GUI\)")
        needed = re.findall(r"DLL Name: (\S+)", headers)
        print(f"\nDLLs: {' '.join(needed)}; shipped: {' '.join(sorted(shipped)) or 'none'}",
              file=sys.stderr)
        self.assertTrue(needed)
        self.assertLessEqual({name.lower() for name in needed}, WINDOWS_DLLS | shipped)

    def test_carries_the_projects_version_and_names(self):
        with open(os.path.join(ROOT, "CMakeLists.txt")) as text:
            version = re.search(r"project\(bubbletide VERSION ([0-9.]+)", text.read()).group(1)
        resources = read_game(["x86_64-w64-mingw32-windres", "--output-format=rc", "--input"])
        numbers = ", ".join(version.split(".") + ["0"])
        for line in (f"FILEVERSION {numbers}", f'VALUE "ProductVersion", "{version}"',
                     'VALUE "ProductName", "Bubbletide"',
                     'VALUE "OriginalFilename", "bubbletide.exe"'):
            with self.subTest(line=line):
                self.assertIn(line, resources)


    def test_carries_the_fish_icon_from_16_to_256_pixels(self):
        # wrestool gives the program's icon groups as .ico files, the first as Explorer and
        # the taskbar use it; each picture in it is to be a PNG of the size its entry says.
        icons = read_game(["wrestool", "--list", "--type=group_icon"])
        self.assertEqual(len(icons.splitlines()), 1, icons)
        ico = read_game(["wrestool", "--extract", "--type=group_icon"], text=False)
        reserved, kind, count = struct.unpack_from("<HHH", ico)
        self.assertEqual((reserved, kind), (0, 1))
        sizes = []
        for index in range(count):
            width, height, _, _, _, _, length, offset = struct.unpack_from(
                "<BBBBHHII", ico, 6 + 16 * index)
            picture = ico[offset : offset + length]
            with self.subTest(picture=index):
                self.assertTrue(picture.startswith(b"\x89PNG\r\n\x1a\n"))
                self.assertEqual(struct.unpack(">II", picture[16:24]),
                                 (width or 256, height or 256))
            sizes.append(width or 256)
        self.assertEqual(sorted(sizes), [16, 24, 32, 48, 64, 128, 256])


class WineTestCase(test_game.GameTestCase):
    """Each class: an X display, a Wine prefix of its own, and the zip unpacked into a folder
    whose name a Windows player might give it, spaces and letters beyond ASCII included."""

    @classmethod
    def setUpClass(cls):
        needs(ZIP, "BUBBLETIDE_ZIP is not set")
        os.makedirs(test_game.SCREENSHOTS, exist_ok=True)
        cls.x = cls.enterClassContext(XSession())
        cls.wine = cls.enterClassContext(fresh_wine_prefix(cls.x))

    def unpacked(self):
        scratch = tempfile.mkdtemp(prefix="bubbletide-windows-")
        self.addCleanup(shutil.rmtree, scratch, ignore_errors=True)
        return unpack(os.path.join(scratch, "Jeux d'été"))


class WineRoundTest(WineTestCase, test_linux_release.PackagedRoundTest):
    """The round of the Linux package's proof: menu, music, a kick, a crash, the next round,
    and a close request ending the game with status 0, from the unpacked zip under Wine."""

    def launch_package(self):
        return self.wine.launch(self.unpacked())


class WineMissingAssetTest(WineTestCase):
    def test_names_the_file_in_a_message_box_and_on_stderr_then_exits_with_1(self):
        folder = self.unpacked()
        font = os.path.join(folder, "assets", "NanumGothicCoding-Bold.ttf")
        os.remove(font)
        self.game = game = self.wine.launch(folder)
        self.addCleanup(game.kill)

        def box():
            if not game.running():
                self.fail(f"ended with {game.process.returncode} before any message box:\n"
                          f"{game.stderr()}")
            # The game's window may still be on the screen for a moment, under the same title,
            # and may go while we look; a window is known for the box by its shape alone, a
            # line of text wide and an OK button high, whenever it takes that shape.
            for window in self.x.find_windows(test_game.TITLE):
                size = self.x.window_size(window)
                if size is not None and size[0] > 200 and size[1] < 300:
                    return window
            return None

        self.window = poll(box, test_game.DEADLINE, "message box")
        # The box holds the game until the player has read it; it shows the line above its OK
        # button (look at the screenshot).
        self.x.screenshot(self.window, self.shot_path("message-box"))
        self.assertTrue(game.running(), "the game did not wait for the message box")
        self.x.press_key(self.window, "Return")
        self.assertEqual(game.wait_exit(test_game.DEADLINE), 1, game.stderr())
        own = [line for line in game.stderr().splitlines() if line.startswith("bubbletide:")]
        # The folder is joined with the asset's own name, which keeps its forward slash.
        path = windows_path(folder) + "\\assets/NanumGothicCoding-Bold.ttf"
        self.assertEqual(
            own, [f"bubbletide: cannot open {path}: No such file or directory"], game.stderr())


if __name__ == "__main__":
    unittest.main()
