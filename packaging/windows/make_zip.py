"""Packs a directory into a zip whose bytes depend only on the files' names and contents: the
entries in sorted order, each directory before what it holds, every one stamped with the same
time, with MS-DOS attributes and no extra fields (no Unix owners, modes or finer times).

Usage: make_zip.py <directory> <output.zip> <seconds since 1970 for every entry's time>
The directory itself is the zip's one top-level folder.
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


def entries(directory):
    """(name in the zip, path on disk) of the directory and everything under it, sorted."""
    top = os.path.basename(os.path.normpath(directory))
    found = [(top + "/", directory)]
    for parent, subdirectories, files in os.walk(directory):
        relative = os.path.relpath(parent, directory)
        prefix = top + "/" if relative == "." else f"{top}/{relative.replace(os.sep, '/')}/"
        found += [(prefix + name + "/", os.path.join(parent, name)) for name in subdirectories]
        found += [(prefix + name, os.path.join(parent, name)) for name in files]
    return sorted(found)


def make_zip(directory, output, stamp):
    date_time = time.gmtime(max(stamp, ZIP_EPOCH))[:6]
    with zipfile.ZipFile(output, "w") as archive:
        for name, path in entries(directory):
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
    if len(sys.argv) != 4:
        sys.exit(f"usage: {sys.argv[0]} <directory> <output.zip> <timestamp>")
    make_zip(sys.argv[1], sys.argv[2], int(sys.argv[3]))
