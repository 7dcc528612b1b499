"""Builds the Debian package for an architecture other than the build machine's: the same
scripts/release-deb, on the checkout's files, run inside a fresh Debian 12 root of that
architecture under qemu (tests/fresh/fresh_root.py), so that the game is compiled by that
architecture's own compiler against its own SDL packages and dpkg-shlibdeps works out Depends
from them, exactly as on such a machine. scripts/release-deb runs this.

    /usr/bin/python3 foreign_build.py <architecture> <source date epoch> <package>...

<package>... are the Debian packages the build needs; the package lands in dist/, whose path
is the last line printed.
"""

import glob
import os
import shutil
import subprocess
import sys

REPOSITORY = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(REPOSITORY, "tests", "fresh"))

from fresh_root import FreshRoot  # noqa: E402

SOURCES = "/root/bubbletide"


def checkout_files():
    """The paths of the files git tracks that are in the working tree, as it stands."""
    listed = subprocess.run(["git", "ls-files", "-z"], cwd=REPOSITORY, check=True,
                            capture_output=True).stdout.decode().split("\0")
    return [path for path in listed if path and os.path.isfile(os.path.join(REPOSITORY, path))]


def main(architecture, source_date_epoch, packages):
    if not source_date_epoch.isdigit():
        raise SystemExit(f"not a time stamp: {source_date_epoch!r}")
    with FreshRoot(packages=packages, architecture=architecture) as root:
        for path in checkout_files():
            root.copy_in(os.path.join(REPOSITORY, path), f"{SOURCES}/{path}")
        # Every package it needs is there already, so it installs nothing. Its output goes to
        # stderr, where a failure shows; stdout is for the package's path alone.
        root.run(f"SOURCE_DATE_EPOCH={source_date_epoch} ./scripts/release-deb >&2",
                 cwd=SOURCES, capture=False)
        built = glob.glob(root.inside(f"{SOURCES}/dist/bubbletide_*_{architecture}.deb"))
        if len(built) != 1:
            raise SystemExit(f"expected one {architecture} package, found: {built}")
        os.makedirs(os.path.join(REPOSITORY, "dist"), exist_ok=True)
        target = os.path.join("dist", os.path.basename(built[0]))
        shutil.copyfile(built[0], os.path.join(REPOSITORY, target))
    print(target)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    main(sys.argv[1], sys.argv[2], sys.argv[3:])
