"""Checks that the documentation points only at what exists: every relative link and picture
in the Markdown files a reader starts from (README.md, CONTRIBUTING.md, CHANGELOG.md, docs/,
and the READMEs of LICENSES/ and tools/) resolves, and every repository path they name in
passing (scripts/..., tests/..., packaging/... and the like) is there, and every package file
name they give (bubbletide_<version>_amd64.deb) carries the version of project() in
CMakeLists.txt, which is the one home of the version. Prints each broken one with its file and
line, and exits with 1 if there is any.

Usage: check_links.py <repository root>
"""

import glob
import os
import re
import sys

DOCUMENTS = ["README.md", "CONTRIBUTING.md", "CHANGELOG.md", "docs/*.md", "LICENSES/README.md",
             "tools/README.md"]
# [text](target) and ![alt](target); the target ends at a space (a title) or the parenthesis.
LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)[^)]*\)")
# A path from the repository root named in prose or a command: starts at a top-level
# directory, alone or after ./, not inside a longer path (build/tests/..., /usr/share/...),
# may be a pattern (tests/*_test.cpp), and ends before whatever is no part of a name (`<` of
# a placeholder, closing punctuation).
TOP_DIRECTORIES = "scripts|tests|tools|packaging|cmake|src|bench|docs|assets|LICENSES|\\.ci"
NAMED_PATH = re.compile(
    rf"(?:(?<=[^.]\./)|(?<=^\./)|(?<![\w/.$~-]))((?:{TOP_DIRECTORIES})/[\w./*-]*)")


# The version of the release, as CMake's project() gives it, and a package file named by one.
PROJECT_VERSION = re.compile(r"^project\(bubbletide VERSION (\d+\.\d+\.\d+)\b", re.MULTILINE)
PACKAGE_VERSION = re.compile(r"\bbubbletide_(\d+\.\d+\.\d+)_")


def project_version(root):
    with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as cmake:
        found = PROJECT_VERSION.search(cmake.read())
    return found.group(1) if found else None


def exists(root, named):
    """True if the path, or the pattern, matches a file, or names a program built from a
    source of that name (bench/frame_bench from bench/frame_bench.cpp)."""
    path = os.path.join(root, named)
    return bool(glob.glob(path) or glob.glob(path + ".*"))


def problems(root):
    found = []
    documents = sorted({path for pattern in DOCUMENTS
                        for path in glob.glob(os.path.join(root, pattern))})
    if not documents:
        return [f"no documents under {root}"]
    version = project_version(root)
    if version is None:
        found.append("CMakeLists.txt: no project(bubbletide VERSION x.y.z)")
    for document in documents:
        name = os.path.relpath(document, root)
        with open(document, encoding="utf-8") as text:
            lines = text.read().splitlines()
        for number, line in enumerate(lines, 1):
            for target in LINK.findall(line):
                if re.match(r"[a-z]+:", target) or target.startswith("#"):
                    continue  # a web address, or a heading in the same file
                path = os.path.normpath(os.path.join(os.path.dirname(document),
                                                     target.split("#")[0]))
                if not os.path.exists(path):
                    found.append(f"{name}:{number}: link to {target}: no such file")
            for named_version in PACKAGE_VERSION.findall(line):
                if version is not None and named_version != version:
                    found.append(f"{name}:{number}: names version {named_version}, but "
                                 f"project() in CMakeLists.txt gives {version}")
            for named in NAMED_PATH.findall(line):
                named = named.rstrip(".-/")
                if not exists(root, named):
                    found.append(f"{name}:{number}: names {named}: no such file")
    return found


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(f"usage: {sys.argv[0]} <repository root>")
    broken = problems(sys.argv[1])
    print("\n".join(broken) or "every link and named path resolves")
    sys.exit(1 if broken else 0)
