"""Proof of the Debian package that ./scripts/release deb writes.

PackageTest reads the package as it is: Debian's own checkers (lintian, desktop-file-validate,
appstreamcli) pass on it, it holds exactly the game, its assets, menu entry, icons, metainfo,
man page and copyright, and the version set in CMake's project() shows everywhere.

FreshMachineTest installs it on a minimal Debian 12 root (tests/fresh/fresh_root.py): apt
pulls in the runtime libraries, the menu entry's Exec line run from / shows the menu, plays a
round and ends with status 0 on a close request, and purging it leaves none of its files.

Run as root by tests/release/deb_check, which builds the package and installs what this
needs. By hand: BUBBLETIDE_DEB=dist/bubbletide_<version>_amd64.deb \
/usr/bin/python3 tests/release/test_deb.py [TestClass]. The 64-bit ARM package's proof
(test_arm64.py) runs these tests too, on an arm64 machine, with BUBBLETIDE_DEB_ARCHITECTURE
(the package's Debian architecture; the build machine's if not set) arm64.
"""

import configparser
import fnmatch
import gzip
import hashlib
import os
import re
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
REPOSITORY = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(REPOSITORY, "tests", "e2e"))
sys.path.insert(0, os.path.join(REPOSITORY, "tests", "fresh"))

import game_screen  # noqa: E402
from fresh_root import FreshRoot, host_architecture  # noqa: E402
from xsession import XSession, held, read_png_rgba  # noqa: E402

PACKAGE = os.path.abspath(os.environ.get("BUBBLETIDE_DEB", ""))
ARCHITECTURE = os.environ.get("BUBBLETIDE_DEB_ARCHITECTURE", "")
TITLE = "Bubbletide"
DEADLINE = 20.0
GAME = "/usr/games/bubbletide"
DATA = "/usr/share/games/bubbletide"
ASSETS = sorted(os.listdir(os.path.join(REPOSITORY, "assets")))
RUNTIME_LIBRARIES = ["libsdl2-2.0-0", "libsdl2-image-2.0-0", "libsdl2-mixer-2.0-0",
                     "libsdl2-ttf-2.0-0"]
ICON_SIZES = (64, 128, 256)

# What may be new in the fresh root once the package and everything apt brought with it are
# purged again: apt's and dpkg's own records, and what the maintainer scripts of the
# libraries it pulled in left behind (dbus adds and removes a system user with adduser,
# which keeps backups of the shadow files, and a stat override).
APT_LEFTOVERS = [
    "/var/cache/apt/archives/*.deb",
    "/var/log/apt/*",
    "/var/log/dpkg.log",
    "/var/log/alternatives.log",
    "/var/lib/dpkg/statoverride",
    "/var/lib/dpkg/statoverride-old",
    "/var/cache/ldconfig/aux-cache",
    "/etc/shadow-",
    "/etc/gshadow-",
    "/run/adduser",
]


def output(*argv):
    """The standard output of argv, which must succeed."""
    return subprocess.run(argv, check=True, stdout=subprocess.PIPE, text=True).stdout


def project_version():
    with open(os.path.join(REPOSITORY, "CMakeLists.txt")) as text:
        return re.search(r"project\(bubbletide VERSION (\S+)", text.read()).group(1)


def package_entries(package=PACKAGE):
    """{path: (mode string, owner)} of every entry in a package's data archive."""
    entries = {}
    for line in output("dpkg-deb", "--contents", package).splitlines():
        mode, owner, _size, _date, _time, path = line.split(None, 5)
        entries[path.removeprefix(".").rstrip("/") or "/"] = (mode, owner)
    return entries


def png_size(path):
    with open(path, "rb") as png:
        header = png.read(24)
    return struct.unpack(">II", header[16:24])


def sha256(path):
    with open(path, "rb") as data:
        return hashlib.sha256(data.read()).hexdigest()


def desktop_entry(path):
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    parser.read(path)
    return parser["Desktop Entry"]


def exec_argv(entry):
    """The desktop entry's Exec line as an argument vector; it takes no files or URLs, so
    it must hold no field codes."""
    argv = shlex.split(entry["Exec"])
    if any("%" in word for word in argv):
        raise AssertionError(f"unexpected field code in Exec={entry['Exec']}")
    return argv


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.path.isfile(PACKAGE):
            raise unittest.SkipTest("BUBBLETIDE_DEB names no package")
        cls.tree = tempfile.mkdtemp(prefix="bubbletide-deb-")
        cls.addClassCleanup(shutil.rmtree, cls.tree, ignore_errors=True)
        subprocess.run(["dpkg-deb", "--extract", PACKAGE, cls.tree], check=True)
        cls.entries = package_entries()
        desktops = os.listdir(os.path.join(cls.tree, "usr/share/applications"))
        if len(desktops) != 1 or not desktops[0].endswith(".desktop"):
            raise AssertionError(f"expected one desktop entry, found {desktops}")
        cls.app_id = desktops[0].removesuffix(".desktop")

    def path(self, installed):
        return os.path.join(self.tree, installed.lstrip("/"))

    def field(self, name):
        return output("dpkg-deb", "--field", PACKAGE, name).strip()

    def metainfo(self):
        return ET.parse(self.path(f"/usr/share/metainfo/{self.app_id}.metainfo.xml")).getroot()

    def test_debian_checkers_pass(self):
        # Overridden tags (with the reasons packaging/deb/lintian-overrides gives) and
        # informational ones are shown, so the log lists everything lintian still says; an
        # error fails even when overridden, a warning unless it is.
        lintian = subprocess.run(
            ["lintian", "--fail-on", "error", "--display-info", "--show-overrides", PACKAGE],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        print("\nlintian:\n" + lintian.stdout, file=sys.stderr)
        self.assertEqual(lintian.returncode, 0, lintian.stdout)
        self.assertFalse(re.search(r"^[EW]: ", lintian.stdout, re.MULTILINE), lintian.stdout)

        desktop = subprocess.run(
            ["desktop-file-validate", self.path(f"/usr/share/applications/{self.app_id}.desktop")],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.assertEqual((desktop.returncode, desktop.stdout), (0, ""))

        # Without the network: the screenshot's address is checked for its form only.
        appstream = subprocess.run(
            ["appstreamcli", "validate", "--no-net", "--explain",
             self.path(f"/usr/share/metainfo/{self.app_id}.metainfo.xml")],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.assertEqual(appstream.returncode, 0, appstream.stdout)

    def test_metainfo_passes_debian_13s_appstream_1_0(self):
        # In a Debian 13 root, as its software centres read it. Until the game has a homepage
        # (BUBBLETIDE_HOMEPAGE in packaging/deb/deb.cmake), that is all it may miss.
        with FreshRoot(packages=["appstream"], suite="trixie") as root:
            root.copy_in(self.path(f"/usr/share/metainfo/{self.app_id}.metainfo.xml"),
                         "/root/bubbletide.metainfo.xml")
            appstream = root.run(
                "appstreamcli --version && appstreamcli validate --no-net --explain "
                "/root/bubbletide.metainfo.xml", check=False)
        print("\nDebian 13's appstreamcli:\n" + appstream.stdout, file=sys.stderr)
        if self.metainfo().find("url[@type='homepage']") is not None:
            self.assertEqual(appstream.returncode, 0, appstream.stdout)
        else:
            self.assertEqual(re.findall(r"^[EW]: \S+ ([a-z0-9-]+)", appstream.stdout, re.MULTILINE),
                             ["url-homepage-missing"], appstream.stdout)

    def test_holds_the_game_its_assets_and_its_desktop_files(self):
        app = self.app_id
        expected_files = {
            GAME,
            *(f"{DATA}/assets/{name}" for name in ASSETS),
            f"/usr/share/applications/{app}.desktop",
            f"/usr/share/metainfo/{app}.metainfo.xml",
            f"/usr/share/icons/hicolor/scalable/apps/{app}.svg",
            *(f"/usr/share/icons/hicolor/{n}x{n}/apps/{app}.png" for n in ICON_SIZES),
            "/usr/share/man/man6/bubbletide.6.gz",
            "/usr/share/doc/bubbletide/copyright",
            "/usr/share/doc/bubbletide/changelog.gz",
            "/usr/share/lintian/overrides/bubbletide",
        }
        files = {path for path, (mode, _) in self.entries.items() if not mode.startswith("d")}
        self.assertEqual(files, expected_files)
        self.assertEqual(len(ASSETS), 10)
        for path, (mode, owner) in self.entries.items():
            wanted = "drwxr-xr-x" if mode.startswith("d") else "-rw-r--r--"
            self.assertEqual((mode, owner), ("-rwxr-xr-x" if path == GAME else wanted,
                                             "root/root"), path)
        for name in ASSETS:
            self.assertEqual(sha256(self.path(f"{DATA}/assets/{name}")),
                             sha256(os.path.join(REPOSITORY, "assets", name)), name)
        for size in ICON_SIZES:
            self.assertEqual(
                png_size(self.path(f"/usr/share/icons/hicolor/{size}x{size}/apps/{app}.png")),
                (size, size))

    def test_menu_entry_and_metainfo_name_the_game_and_each_other(self):
        entry = desktop_entry(self.path(f"/usr/share/applications/{self.app_id}.desktop"))
        self.assertEqual(exec_argv(entry), [GAME])
        self.assertEqual(entry["Icon"], self.app_id)
        self.assertLessEqual({"Game", "ArcadeGame"}, set(entry["Categories"].split(";")))

        metainfo = self.metainfo()
        self.assertEqual(metainfo.findtext("id"), self.app_id)
        self.assertEqual(metainfo.findtext("launchable"), f"{self.app_id}.desktop")
        self.assertTrue(metainfo.findall("description/p"))
        # The screenshot is the README's, named by its place in the repository, not a copy.
        image = metainfo.findtext("screenshots/screenshot/image")
        self.assertTrue(image.startswith("https://") and image.endswith("/docs/screenshot.png"),
                        image)
        self.assertTrue(os.path.isfile(os.path.join(REPOSITORY, "docs", "screenshot.png")))

    def test_the_version_of_project_shows_everywhere(self):
        version = project_version()
        architecture = ARCHITECTURE or host_architecture()
        self.assertEqual(self.field("Version"), version)
        self.assertEqual(self.field("Architecture"), architecture)
        self.assertEqual(os.path.basename(PACKAGE), f"bubbletide_{version}_{architecture}.deb")
        self.assertEqual(self.metainfo().find("releases/release").get("version"), version)
        with gzip.open(self.path("/usr/share/man/man6/bubbletide.6.gz"), "rt") as page:
            title = next(line for line in page if line.startswith(".TH "))
        self.assertIn(f'"bubbletide {version}"', title)
        with gzip.open(self.path("/usr/share/doc/bubbletide/changelog.gz"), "rt") as changelog:
            self.assertTrue(changelog.readline().startswith(f"bubbletide ({version}) "))

    def test_changelog_is_the_players_changelog(self):
        # Each release's items in CHANGELOG.md, word for word, in the package's changelog,
        # signed on the release's day.
        def unwrap(text, bullet):
            return [" ".join(item.split()) for item in re.split(rf"^{re.escape(bullet)}", text,
                                                                flags=re.M)[1:]]

        with open(os.path.join(REPOSITORY, "CHANGELOG.md")) as text:
            releases = re.findall(r"^## (\S+) \((\S+)\)\n(.*?)(?=^## |\Z)", text.read(),
                                  re.M | re.S)
        with gzip.open(self.path("/usr/share/doc/bubbletide/changelog.gz"), "rt") as text:
            entries = re.findall(r"^bubbletide \((\S+)\) unstable; urgency=medium\n(.*?)"
                                 r"^ -- [^\n]+  (\w{3}, [^\n]+)$", text.read(), re.M | re.S)
        self.assertTrue(releases)
        self.assertEqual([entry[0] for entry in entries], [release[0] for release in releases])
        for (version, day, items), (_, debian_items, signed) in zip(releases, entries):
            with self.subTest(version=version):
                self.assertEqual(unwrap(debian_items, "  * "), unwrap(items, "- "))
                stamp = subprocess.run(["date", "--utc", "--rfc-email", f"--date={day}"],
                                       check=True, capture_output=True, text=True).stdout
                self.assertEqual(signed, stamp.strip())

    def test_depends_on_the_runtime_libraries_alone(self):
        depends = [item.split()[0] for item in self.field("Depends").split(", ")]
        self.assertLessEqual(set(RUNTIME_LIBRARIES), set(depends))
        self.assertFalse([name for name in depends if name.endswith("-dev")], depends)

    def test_copyright_carries_the_game_and_font_licences(self):
        with open(self.path("/usr/share/doc/bubbletide/copyright")) as text:
            copyright_file = text.read()
        self.assertTrue(copyright_file.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        paragraphs = copyright_file.split("\n\n")
        for files, name, source in (
                ("*", "MIT", "LICENSE"),
                ("assets/NanumGothicCoding-Bold.ttf", "OFL-1.1",
                 "LICENSES/OFL-1.1-NanumGothicCoding.txt")):
            with self.subTest(licence=name):
                stanza = next(p for p in paragraphs if p.startswith(f"Files: {files}\n"))
                self.assertIn(f"\nLicense: {name}", stanza)
                licence = next(p for p in paragraphs if p.startswith(f"License: {name}\n"))
                unfolded = [line[1:] if line != " ." else ""
                            for line in licence.splitlines()[1:]]
                with open(os.path.join(REPOSITORY, source)) as text:
                    original = [line.rstrip() for line in text.read().strip().splitlines()]
                # The whole text from where the paragraph starts it, to its very end.
                self.assertEqual(unfolded, original[original.index(unfolded[0]):])
                self.assertGreater(len(unfolded), 10)


class FreshMachineTest(unittest.TestCase):
    def setUp(self):
        if not os.path.isfile(PACKAGE):
            raise unittest.SkipTest("BUBBLETIDE_DEB names no package")
        self.root = self.fresh_root()
        # A new machine's package lists are empty; a person's first step is to fetch them.
        self.root.run("apt-get update")
        self.deb = "/tmp/" + os.path.basename(PACKAGE)
        self.root.copy_in(PACKAGE, self.deb)

    def fresh_root(self):
        return self.enterContext(FreshRoot())

    def installed_packages(self):
        return set(self.root.run("dpkg-query --show --showformat='${Package}\\n'").stdout.split())

    def test_installs_plays_from_its_menu_entry_and_purges_clean(self):
        before = set(self.root.files())
        packages_before = self.installed_packages()
        self.root.run(f"apt-get install --yes ./{os.path.basename(self.deb)}", cwd="/tmp")
        pulled_in = self.installed_packages() - packages_before
        self.assertLessEqual({"bubbletide", *RUNTIME_LIBRARIES}, pulled_in)

        desktop_files = [p for p in self.root.files() if p.startswith("/usr/share/applications/")
                         and p.endswith(".desktop")]
        self.assertEqual(len(desktop_files), 1, desktop_files)
        entry = desktop_entry(self.root.inside(desktop_files[0]))
        self.play_a_round(exec_argv(entry), entry["StartupWMClass"])

        package_files = set(self.root.run("dpkg-query --listfiles bubbletide").stdout.split("\n"))
        self.root.run("apt-get purge --yes bubbletide")
        after_purge = set(self.root.files())
        left = sorted((after_purge - before) & package_files)
        self.assertEqual(left, [], "files of the package left after its purge")
        named = sorted(p for p in after_purge - before if "bubbletide" in p.lower())
        self.assertEqual(named, [], "files naming the game left after its purge")

        # With everything apt brought in for it purged too, only apt's own records are new.
        self.root.run("apt-get autoremove --purge --yes")
        after = set(self.root.files())
        self.assertEqual(sorted(before - after), [], "files gone that were there before")
        unexplained = sorted(p for p in after - before
                             if not any(fnmatch.fnmatchcase(p, pattern)
                                        for pattern in APT_LEFTOVERS))
        self.assertEqual(unexplained, [])

    def play_a_round(self, argv, window_class):
        with XSession() as x:
            game = self.root.launch(x, argv, cwd="/")
            window = x.wait_for_window(TITLE, DEADLINE, program=game)
            x.wait_for_picture(window, game_screen.menu_problems, "menu", DEADLINE)
            # Started from /, the game reads its assets from the package's data directory:
            # the font and the music stay open while it runs.
            self.assertEqual(os.readlink(f"/proc/{game.pid}/cwd"), self.root.path)
            opened = {os.readlink(f"/proc/{game.pid}/fd/{fd}")
                      for fd in os.listdir(f"/proc/{game.pid}/fd")}
            for asset in ("NanumGothicCoding-Bold.ttf", "bgm.mp3"):
                self.assertIn(self.root.inside(f"{DATA}/assets/{asset}"), opened)
            # The desktop ties the window to its menu entry by the window's class.
            xwindow = x.xdisplay.create_resource_object("window", window)
            self.assertEqual(xwindow.get_wm_class()[1], window_class)

            # Held, so that the round's first picture is seen, and its sound looked for from
            # where it started.
            pid = x.window_pid(window)
            with held(pid):
                mark = game.audio_size()
                x.press_key(window, "space")
                x.catch_picture(window, pid, game_screen.play_problems, "play frame", DEADLINE)
            # Left alone, the fish sinks and the first column ends the round; the frame that
            # finds the crash is still drawn before the menu.
            pipes = [read_png_rgba(os.path.join(REPOSITORY, "assets", f"pipe0{n}.png"))
                     for n in range(1, 7)]
            x.wait_for_picture(
                window,
                lambda image: game_screen.crashed_menu_problems(image)
                + game_screen.floor_crash_problems(image, pipes),
                "crash", DEADLINE)
            # Judged once the round is over, so that no wait for it lets the round run on.
            self.assertTrue(any(game.audio_since(mark)), "no sound in the round played")

            x.request_close(window)
            self.assertEqual(game.wait_exit(DEADLINE), 0, game.stderr())
            self.assertNotIn("bubbletide:", game.stderr())


if __name__ == "__main__":
    unittest.main()
