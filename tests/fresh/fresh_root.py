"""A freshly installed, minimal Debian 12 machine for tests: a root made by mmdebstrap; or one
of Debian 11 (suite="bullseye"), the oldest system the Linux release packages run on.

    with FreshRoot(packages=["libx11-6"]) as root:
        root.run("apt-get install -y ./bubbletide.deb", cwd="/root")
        with XSession() as x:
            game = root.launch(x, ["/usr/games/bubbletide"], cwd="/")
            ...

FreshRoot makes the root with `mmdebstrap --variant=minbase` (Essential packages and apt,
nothing else) from the host's own apt sources, which mmdebstrap copies into the root as they
are, so the root installs from the same archive the host does and no archive is named here.
A root of another Debian release takes the host's entries for its own release with that
release's name in their place (only the release itself: no -updates or -security suites).
Bootstrapping is most of what a root costs (under qemu, minutes), so it is done once per
release, architecture and day: mmdebstrap writes a tarball to ~/.cache/bubbletide/roots, keyed by
everything that goes into it, and every root of that architecture is that tarball unpacked.
The packages a root asks for are then installed into it with its own apt, as mmdebstrap's
--include would (no recommends, package lists and downloads removed after).
Inside it, /proc, /sys, /dev/pts and /dev/shm are mounted, and the X server's socket
directory is shared, so that a program inside can open a window on an Xvfb the test started
on the host (tests/e2e/xsession.py).

Commands run inside as root, in a clean environment: what a person logged into a new machine
has, not what the test runner happened to inherit. Programs launched on an XSession's display
come back as the harness's own Program objects, so screenshots, keys and the disk audio file
work as in every other end-to-end test.

Leaving the block, however it is left, kills every process whose root is the fresh root,
unmounts everything mounted into it and deletes it. Nothing is removed while anything is
still mounted below it.

A root of another architecture (architecture="arm64") runs its programs under qemu-user-static
through the kernel's binfmt_misc: for as long as the root exists, binfmt_misc is mounted and
qemu's entry for that processor enabled, each only if it was not already, and both are left
as they were found when the root goes.

Needs mmdebstrap, and root; a root of another architecture also qemu-user-static,
binfmt-support and arch-test. Runs on Debian's /usr/bin/python3. As a command,
`fresh_root.py <architecture>...` makes the day's tarballs ahead of the roots that will need
them (CI does so while other stages run); `fresh_root.py <architecture>:<suite>` makes a
root of that release.
"""

import contextlib
import datetime
import fcntl
import glob
import hashlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SUITE = "bookworm"
# What a root shell on a new machine has: no display, no locale, no proxy, nothing of ours.
CLEAN_ENVIRONMENT = {
    "HOME": "/root",
    "PATH": "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
    "TERM": "dumb",
    "USER": "root",
    "LOGNAME": "root",
    "SHELL": "/bin/bash",
}
# What a program launched on an XSession's display keeps of the environment XSession gives it.
DISPLAY_VARIABLES = ("DISPLAY", "SDL_VIDEODRIVER", "SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE")
X_SOCKETS = "/tmp/.X11-unix"
HOST_SOURCES = "/etc/apt/sources.list.d/*.sources"
BINFMT_MISC = "/proc/sys/fs/binfmt_misc"
# qemu-user-static's name for the processor of each Debian architecture a root may have.
QEMU_PROCESSORS = {"arm64": "aarch64"}
EMULATION_LOCK = "/run/bubbletide-emulation.lock"
EMULATION_USERS = "/run/bubbletide-emulation.users"
EMULATION_UNDO = "/run/bubbletide-emulation.undo"
BASE_CACHE = os.path.join(os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"),
                          "bubbletide", "roots")


def host_architecture():
    """The build machine's own Debian architecture (amd64 here)."""
    return subprocess.run(["dpkg", "--print-architecture"], check=True, capture_output=True,
                          text=True).stdout.strip()


@contextlib.contextmanager
def emulation(architecture):
    """Programs of a foreign Debian architecture run, through qemu-user-static's binfmt_misc
    entry, while the block lasts; what was not mounted or enabled before is undone after, by
    the last of the processes using it (CI's stages, or two runs on one machine, overlap):
    each holds a shared lock on EMULATION_USERS while in the block, the commands that undo
    what was done are kept in EMULATION_UNDO, and every change is made under EMULATION_LOCK."""
    if architecture not in QEMU_PROCESSORS:
        raise RuntimeError(f"no emulation known for the {architecture} architecture")
    entry = "qemu-" + QEMU_PROCESSORS[architecture]
    with open(EMULATION_LOCK, "a") as lock, open(EMULATION_USERS, "a") as users:
        with _locked(lock):
            fcntl.flock(users, fcntl.LOCK_SH)
            undo = []
            if not os.path.exists(f"{BINFMT_MISC}/register"):
                subprocess.run(["mount", "-t", "binfmt_misc", "binfmt_misc", BINFMT_MISC],
                               check=True, stdin=subprocess.DEVNULL)
                undo.append(f"umount {BINFMT_MISC}")
            if not _binfmt_enabled(entry):
                subprocess.run(["update-binfmts", "--enable", entry], check=True,
                               stdin=subprocess.DEVNULL)
                undo.append(f"update-binfmts --disable {entry}")
            with open(EMULATION_UNDO, "a") as record:
                record.writelines(f"{command}\n" for command in undo)
            if not _binfmt_enabled(entry):
                raise RuntimeError(f"binfmt_misc's {entry} entry cannot be enabled")
        try:
            yield
        finally:
            with _locked(lock):
                fcntl.flock(users, fcntl.LOCK_UN)
                # Another process that still runs foreign programs leaves the undoing to
                # the last one.
                if _try_lock(users):
                    with open(EMULATION_UNDO, "a+") as record:
                        record.seek(0)
                        commands = [line for line in record.read().split("\n") if line]
                    for command in reversed(commands):
                        subprocess.run(command.split(), check=True, stdin=subprocess.DEVNULL)
                    os.remove(EMULATION_UNDO)


def _try_lock(file):
    try:
        fcntl.flock(file, fcntl.LOCK_EX | fcntl.LOCK_NB)
        return True
    except BlockingIOError:
        return False


@contextlib.contextmanager
def _locked(lock):
    fcntl.flock(lock, fcntl.LOCK_EX)
    try:
        yield
    finally:
        fcntl.flock(lock, fcntl.LOCK_UN)


def _binfmt_enabled(entry):
    try:
        with open(f"{BINFMT_MISC}/{entry}") as state:
            return state.readline().strip() == "enabled"
    except FileNotFoundError:
        return False


def _apt_sources(suite=SUITE):
    """The host's apt source files, deb822 style, as mmdebstrap takes them; for another suite,
    the host's paragraphs of its own release, rewritten for that suite into files of a
    directory of BASE_CACHE's."""
    sources = sorted(glob.glob(HOST_SOURCES))
    if not sources:
        raise RuntimeError(f"no apt sources on this host ({HOST_SOURCES})")
    if suite == SUITE:
        return sources
    directory = os.path.join(BASE_CACHE, f"{suite}-sources")
    os.makedirs(directory, exist_ok=True)
    derived = []
    for source in sources:
        with open(source) as text:
            paragraphs = text.read().split("\n\n")
        kept = []
        for paragraph in paragraphs:
            lines = paragraph.strip().split("\n")
            suites = [line for line in lines if line.startswith("Suites:")]
            if suites and SUITE in suites[0].split()[1:]:
                kept.append("\n".join(f"Suites: {suite}" if line.startswith("Suites:") else line
                                       for line in lines))
        if kept:
            path = os.path.join(directory, os.path.basename(source))
            with open(path, "w") as text:
                text.write("\n\n".join(kept) + "\n")
            derived.append(path)
    if not derived:
        raise RuntimeError(f"no apt source of this host names {SUITE}, to take {suite} from")
    return derived


def _bootstrap_key(architecture, suite):
    """What a base root is made of: the suite, the architecture, mmdebstrap's version, the
    apt sources it installs from, and the day, so that no root is staler than the archive's
    updates of a day."""
    mmdebstrap = subprocess.run(["mmdebstrap", "--version"], check=True, capture_output=True,
                                text=True).stdout.strip()
    digest = hashlib.sha256()
    for part in (suite, "minbase", architecture, mmdebstrap,
                 datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d")):
        digest.update(part.encode() + b"\0")
    for source in _apt_sources(suite):
        with open(source, "rb") as text:
            digest.update(text.read() + b"\0")
    return digest.hexdigest()[:16]


def base_tarball(architecture, suite=SUITE):
    """The path of the cached tarball of a minimal root of the architecture and suite, made by
    mmdebstrap if no run made it yet (one maker at a time; whoever waited finds it made). Older
    ones of the architecture and suite are removed. Programs of a foreign architecture must run
    already (emulation)."""
    os.makedirs(BASE_CACHE, exist_ok=True)
    stem = f"{suite}-{architecture}-"
    with open(os.path.join(BASE_CACHE, f"{stem}lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        tarball = os.path.join(BASE_CACHE, f"{stem}{_bootstrap_key(architecture, suite)}.tar")
        if os.path.isfile(tarball):
            return tarball
        partial = tarball + ".partial"
        started = time.monotonic()
        result = subprocess.run(
            ["mmdebstrap", "--mode=root", "--variant=minbase", "--format=tar", "--quiet",
             f"--architectures={architecture}", suite, partial, *_apt_sources(suite)],
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT,
        )
        if result.returncode != 0:
            with contextlib.suppress(FileNotFoundError):
                os.remove(partial)
            raise RuntimeError(
                f"mmdebstrap failed ({result.returncode}):\n"
                + result.stdout.decode(errors="replace")
            )
        os.rename(partial, tarball)
        for old in glob.glob(os.path.join(BASE_CACHE, f"{stem}*.tar")):
            if old != tarball:
                os.remove(old)
        print(f"fresh_root: bootstrapped a {suite} {architecture} root in "
              f"{time.monotonic() - started:.0f} s ({tarball})", flush=True)
        return tarball


def _mount_points_below(path):
    """Every mount point at or below path, deepest first (the order to unmount them in)."""
    prefix = os.path.realpath(path)
    points = []
    with open("/proc/self/mountinfo") as mounts:
        for line in mounts:
            # Field 5 is the mount point, with spaces and the like written as octal escapes.
            point = line.split()[4].encode().decode("unicode_escape")
            if point == prefix or point.startswith(prefix + "/"):
                points.append(point)
    return sorted(points, key=len, reverse=True)


def _processes_inside(path):
    """The ids of the processes whose root directory is path."""
    real = os.path.realpath(path)
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.readlink(f"/proc/{entry}/root") == real:
                    found.append(int(entry))
            except OSError:
                continue  # gone, or a kernel thread
    return found


class FreshRoot:
    """A minimal Debian root as a context manager; see the module's docstring."""

    def __init__(self, packages=(), parent="/var/tmp", architecture=None, suite=SUITE):
        """packages: extra Debian packages installed into the minimal base.
        parent: where the root is made (never /tmp: the X socket directory is shared there).
        architecture: the root's Debian architecture; the build machine's if not given.
        suite: the Debian release (Debian 12's, bookworm, if not given)."""
        self.packages = list(packages)
        self.parent = parent
        self.architecture = architecture or host_architecture()
        self.suite = suite
        self.path = None
        self._emulation = contextlib.ExitStack()

    def __enter__(self):
        if os.geteuid() != 0:
            raise RuntimeError("a fresh root needs root (mmdebstrap --mode=root, chroot, mount)")
        if self.architecture != host_architecture():
            self._emulation.enter_context(emulation(self.architecture))
        try:
            self.path = os.path.realpath(
                tempfile.mkdtemp(prefix="bubbletide-fresh-", dir=self.parent))
            self._unpack()
            self._mount()
            self._install()
        except BaseException:
            self._leave()
            raise
        return self

    def __exit__(self, *exc):
        self._leave()
        return False

    def _leave(self):
        try:
            self._remove()
        finally:
            self._emulation.close()

    def _unpack(self):
        subprocess.run(
            ["tar", "--extract", "--file", base_tarball(self.architecture, self.suite),
             "--directory", self.path, "--preserve-permissions", "--same-owner",
             "--numeric-owner", "--xattrs", "--xattrs-include=*"],
            check=True, stdin=subprocess.DEVNULL)

    def _install(self):
        if not self.packages:
            return
        names = " ".join(self.packages)
        self.run("apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install "
                 f"--yes --quiet --no-install-recommends {names} && apt-get clean && "
                 "find /var/lib/apt/lists -mindepth 1 -maxdepth 1 ! -name lock ! -name partial "
                 "-exec rm -rf {} +")

    def _mount(self):
        self._mount_one(["-t", "proc", "proc"], "proc")
        self._mount_one(["-t", "sysfs", "sysfs"], "sys")
        self._mount_one(["--bind", "/dev/pts"], "dev/pts")
        self._mount_one(["-t", "tmpfs", "-o", "mode=1777", "tmpfs"], "dev/shm")
        # Made as the X server makes it, so that one started after the root is seen inside too.
        if not os.path.isdir(X_SOCKETS):
            os.mkdir(X_SOCKETS)
            os.chmod(X_SOCKETS, 0o1777)
        self._mount_one(["--bind", X_SOCKETS], X_SOCKETS.lstrip("/"))

    def _mount_one(self, source, inside):
        target = self.inside(inside)
        os.makedirs(target, exist_ok=True)
        subprocess.run(["mount", *source, target], check=True, stdin=subprocess.DEVNULL)

    def _remove(self):
        if self.path is None:
            return
        # Processes first: a program still running inside keeps its mounts busy.
        for _ in range(50):
            pids = _processes_inside(self.path)
            if not pids:
                break
            for pid in pids:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            time.sleep(0.1)
        for point in _mount_points_below(self.path):
            if subprocess.run(["umount", point], stderr=subprocess.DEVNULL).returncode != 0:
                subprocess.run(["umount", "--lazy", point], stderr=subprocess.DEVNULL)
        left = _mount_points_below(self.path)
        if left:
            # Deleting now would reach through a mount into the host's own files.
            raise RuntimeError(f"still mounted, so {self.path} is left in place: {left}")
        subprocess.run(["rm", "-rf", "--one-file-system", self.path], check=False)
        self.path = None

    def inside(self, path):
        """The host's path of a path inside the root."""
        return os.path.join(self.path, path.lstrip("/"))

    def _share(self, host_directory):
        """Makes a host directory visible inside the root at the same path (a bind mount,
        undone when the root goes), as an XSession's working directory must be for the
        disk audio file of a program launched inside."""
        self._mount_one(["--bind", host_directory], host_directory)

    def _chroot_argv(self, argv, cwd, keep=()):
        """argv run inside the root from cwd, in the clean environment plus the variables
        named in keep, taken from the environment the chroot itself is given."""
        fixed = [f"{name}={value}" for name, value in CLEAN_ENVIRONMENT.items()]
        # A tiny shell inside the root changes directory and builds the environment, so that
        # what the host passes in is only ever the values of the variables named here.
        kept = " ".join(f'{name}="${{{name}-}}"' for name in keep)
        script = f'cd "$1" && shift && exec /usr/bin/env -i {" ".join(fixed)} {kept} "$@"'
        return ["/usr/sbin/chroot", self.path, "/bin/sh", "-c", script, "sh", cwd, *argv]

    def run(self, command, cwd="/root", timeout=None, check=True, capture=True):
        """Runs a bash command line inside the root and returns the CompletedProcess. With
        capture, stdout and stderr come back together in .stdout (text); without, they go to
        this process's own. Raises, with the output, when the command fails and check is
        true."""
        result = subprocess.run(
            self._chroot_argv(["/bin/bash", "-c", command], cwd),
            env={},
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE if capture else None,
            stderr=subprocess.STDOUT if capture else None,
            timeout=timeout,
        )
        output = result.stdout.decode(errors="replace") if capture else ""
        if check and result.returncode != 0:
            raise AssertionError(
                f"`{command}` in the fresh root failed ({result.returncode}):\n{output}"
            )
        return subprocess.CompletedProcess(result.args, result.returncode, output)

    def launch(self, xsession, argv, cwd="/root", env=None):
        """Starts argv inside the root from cwd on xsession's display, with SDL's X11 video
        and disk audio drivers as XSession.launch gives them, and the variables of env.
        Returns XSession's Program."""
        if not _mount_points_below(self.inside(xsession.workdir)):
            self._share(xsession.workdir)
        env = dict(env or {})
        return xsession.launch(self._chroot_argv(argv, cwd, DISPLAY_VARIABLES + tuple(env)),
                               cwd="/", env=env)

    def mount_tmpfs(self, inside, options):
        """Mounts a new tmpfs at a path inside the root (made if need be), with mount's -o
        options; it goes with the root."""
        self._mount_one(["-t", "tmpfs", "-o", options, "tmpfs"], inside)

    def copy_in(self, host_path, inside_path):
        """Copies a file or a directory tree from the host into the root."""
        target = self.inside(inside_path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if os.path.isdir(host_path):
            shutil.copytree(host_path, target, symlinks=True)
        else:
            shutil.copy2(host_path, target)

    def files(self):
        """Every path in the root's own files, as seen from inside and sorted: what a test
        compares before and after installing and removing something. What is mounted into
        the root (/proc, /sys, /dev/pts, /dev/shm, shared directories) is left out."""
        mounted = set(_mount_points_below(self.path))
        found = []
        for directory, subdirectories, names in os.walk(self.path):
            subdirectories[:] = [
                d for d in subdirectories if os.path.join(directory, d) not in mounted
            ]
            for name in subdirectories + names:
                found.append("/" + os.path.relpath(os.path.join(directory, name), self.path))
        return sorted(found)


def main(roots):
    """Makes the day's base tarball of each architecture (<architecture>[:<suite>]) now, for the
    roots to come."""
    for root in roots:
        architecture, _, suite = root.partition(":")
        with contextlib.ExitStack() as stack:
            if architecture != host_architecture():
                stack.enter_context(emulation(architecture))
            base_tarball(architecture, suite or SUITE)


if __name__ == "__main__":
    main(sys.argv[1:] or [host_architecture()])
