"""Names a web build and makes its service worker. The game's three files (bubbletide.js,
.wasm and .data) are each named by their contents (bubbletide.<16 hex digits of SHA-256>.wasm),
so that a host or a browser that keeps files by name can never hand one build's page another
build's game, and the page (index.html, `const GAME`) is told their names and sizes. The build
is named by the SHA-256 of every file of the site (the page's own name of its build left out),
which the page (`const BUILD`) and the worker (sw.js, from sw.js.in) are given; the worker is
also given the SHA-256 of each file it keeps. The same files give the same names; any file
changed, others. Run again on a site it made (a file changed since), it names it anew.

Usage: make_offline.py <site directory> <sw.js.in>
What the worker keeps: every file of the site but the licences' folder and the worker itself.
"""

import hashlib
import json
import os
import re
import sys

PAGE = "index.html"
WORKER = "sw.js"
GAME_FILES = ("js", "wasm", "data")
BUILD_LINE = re.compile(r'const BUILD = "[0-9a-f]*";')
GAME_LINE = re.compile(r"const GAME = (@GAME@|\{[^\n]*\});")


def game_file(site, extension):
    """The site's one bubbletide.<extension>, named by its contents or not yet."""
    pattern = re.compile(r"bubbletide(\.[0-9a-f]{16})?\." + extension)
    found = [name for name in os.listdir(site) if pattern.fullmatch(name)]
    if len(found) != 1:
        sys.exit(f"make_offline.py: {len(found)} files bubbletide.*.{extension} in {site}, "
                 "not one")
    return found[0]


def name_by_contents(site):
    """Renames the game's files by their contents; their names and sizes, by extension."""
    named = {}
    for extension in GAME_FILES:
        old = game_file(site, extension)
        with open(os.path.join(site, old), "rb") as file:
            digest = hashlib.sha256(file.read()).hexdigest()
        new = f"bubbletide.{digest[:16]}.{extension}"
        os.replace(os.path.join(site, old), os.path.join(site, new))
        named[extension] = [new, os.path.getsize(os.path.join(site, new))]
    return named


def site_files(site):
    """The site's files by their names there (with "/"), sorted."""
    names = []
    for parent, _, files in os.walk(site):
        relative = os.path.relpath(parent, site)
        names += [name if relative == "." else f"{relative.replace(os.sep, '/')}/{name}"
                  for name in files]
    return sorted(name for name in names if name != WORKER)


def replaced(pattern, line, text, what):
    text, count = pattern.subn(lambda _: line, text)
    if count != 1:
        sys.exit(f"make_offline.py: {PAGE} has {count} lines naming its {what}, not one")
    return text


def make_offline(site, template):
    def read(name):
        with open(os.path.join(site, name), "rb") as file:
            return file.read()

    game = json.dumps(name_by_contents(site), separators=(", ", ": "))
    page = replaced(GAME_LINE, f"const GAME = {game};", read(PAGE).decode(), "game's files")
    names = site_files(site)
    contents = {name: read(name) for name in names}
    contents[PAGE] = replaced(BUILD_LINE, 'const BUILD = "";', page, "build").encode()
    listing = "".join(f"{hashlib.sha256(contents[name]).hexdigest()}  {name}\n"
                      for name in names)
    build = hashlib.sha256(listing.encode()).hexdigest()[:16]

    contents[PAGE] = replaced(BUILD_LINE, f'const BUILD = "{build}";', page, "build").encode()
    with open(os.path.join(site, PAGE), "wb") as file:
        file.write(contents[PAGE])
    kept = {name: hashlib.sha256(contents[name]).hexdigest()
            for name in names if not name.startswith("LICENSES/")}
    with open(template) as file:
        worker = file.read()
    worker = worker.replace("@BUILD@", build).replace("@FILES@", json.dumps(kept, indent=2))
    with open(os.path.join(site, WORKER), "w") as file:
        file.write(worker)
    return build


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(f"usage: {sys.argv[0]} <site directory> <sw.js.in>")
    print(make_offline(sys.argv[1], sys.argv[2]))
