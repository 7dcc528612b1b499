"""Packs a directory into a zip whose bytes depend only on the files' names and contents: the
entries in sorted order, each directory before what it holds, every one stamped with the same
time, with MS-DOS attributes and no extra fields (no Unix owners, modes or finer times).

Usage: make_zip.py [--contents] <directory> <output.zip> <seconds since 1970 for every entry's time>
The directory itself is the zip's one top-level folder; with --contents, what it holds is at
the zip's root instead (as a web host wants index.html).
"""

import os
import sys
import time
import zipfile

# The zip format's times start in 1980 and carry no zone: the stamp is the UTC time.
ZIP_EPOCH = 315532800
MSDOS = 0
# What Windows itself gives a file and a folder it zips; a file must have some attribute, or
# zipfile gives it Unix permissions.
ARCHIVE_ATTRIBUTE = 0x20
DIRECTORY_ATTRIBUTE = 0x10


def entries(directory, top):
    """(name in the zip, path on disk) of everything under the directory, sorted, each name
    beginning with top ("" or a folder's name and a slash); the folder itself too if any."""
    found = [(top, directory)] if top else []
    for parent, subdirectories, files in os.walk(directory):
        relative = os.path.relpath(parent, directory)
        prefix = top if relative == "." else f"{top}{relative.replace(os.sep, '/')}/"
        found += [(prefix + name + "/", os.path.join(parent, name)) for name in subdirectories]
        found += [(prefix + name, os.path.join(parent, name)) for name in files]
    return sorted(found)


def make_zip(directory, output, stamp, contents_only=False):
    top = "" if contents_only else os.path.basename(os.path.normpath(directory)) + "/"
    date_time = time.gmtime(max(stamp, ZIP_EPOCH))[:6]
    with zipfile.ZipFile(output, "w") as archive:
        for name, path in entries(directory, top):
            info = zipfile.ZipInfo(name, date_time)
            info.create_system = MSDOS
            if name.endswith("/"):
                info.external_attr = DIRECTORY_ATTRIBUTE
                archive.writestr(info, b"")
                continue
            info.external_attr = ARCHIVE_ATTRIBUTE
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as source:
                archive.writestr(info, source.read(), compresslevel=9)


if __name__ == "__main__":
    arguments = sys.argv[1:]
    contents = arguments[:1] == ["--contents"]
    if contents:
        arguments = arguments[1:]
    if len(arguments) != 3:
        sys.exit(f"usage: {sys.argv[0]} [--contents] <directory> <output.zip> <timestamp>")
    make_zip(arguments[0], arguments[1], int(arguments[2]), contents)
