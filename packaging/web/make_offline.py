"""Names a web build and makes its service worker: the build is named by the SHA-256 of every
file of the site (the page's own name of its build left out), which the page (index.html,
`const BUILD`) and the worker (sw.js, from sw.js.in) are given; the worker is also given the
SHA-256 of each file it keeps. The same files give the same name; any file changed, another.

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
BUILD_LINE = re.compile(r'const BUILD = "[0-9a-f]*";')


def site_files(site):
    """The site's files by their names there (with "/"), sorted."""
    names = []
    for parent, _, files in os.walk(site):
        relative = os.path.relpath(parent, site)
        names += [name if relative == "." else f"{relative.replace(os.sep, '/')}/{name}"
                  for name in files]
    return sorted(name for name in names if name != WORKER)


def with_build(page, build):
    text, count = BUILD_LINE.subn(f'const BUILD = "{build}";', page)
    if count != 1:
        sys.exit(f"make_offline.py: {PAGE} has {count} lines naming its build, not one")
    return text


def make_offline(site, template):
    def read(name):
        with open(os.path.join(site, name), "rb") as file:
            return file.read()

    names = site_files(site)
    page = read(PAGE).decode()
    contents = {name: read(name) for name in names}
    contents[PAGE] = with_build(page, "").encode()
    listing = "".join(f"{hashlib.sha256(contents[name]).hexdigest()}  {name}\n"
                      for name in names)
    build = hashlib.sha256(listing.encode()).hexdigest()[:16]

    contents[PAGE] = with_build(page, build).encode()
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
