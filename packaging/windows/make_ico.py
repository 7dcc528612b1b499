"""Packs PNG pictures into one Windows .ico file, each kept as PNG (which Windows reads in an
icon since Vista), in the order given. The output depends only on the pictures' bytes.

Usage: make_ico.py <output.ico> <picture.png>...
"""

import struct
import sys

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
# ICONDIR: reserved, type 1 (icon), count; then an ICONDIRENTRY of 16 bytes for each picture.
HEADER = struct.Struct("<HHH")
ENTRY = struct.Struct("<BBBBHHII")


def png_size(data, name):
    """The width and height in a PNG's IHDR chunk, which always comes first."""
    if not data.startswith(PNG_SIGNATURE) or data[12:16] != b"IHDR":
        sys.exit(f"make_ico.py: {name} is not a PNG")
    return struct.unpack(">II", data[16:24])


def make_ico(output, pictures):
    images = []
    for name in pictures:
        with open(name, "rb") as picture:
            data = picture.read()
        width, height = png_size(data, name)
        if not (1 <= width <= 256 and 1 <= height <= 256):
            sys.exit(f"make_ico.py: {name} is {width}x{height}; an icon is at most 256x256")
        images.append((width, height, data))
    offset = HEADER.size + ENTRY.size * len(images)
    with open(output, "wb") as ico:
        ico.write(HEADER.pack(0, 1, len(images)))
        for width, height, data in images:
            # 256 is written as 0; no palette; one plane of 32-bit pixels.
            ico.write(ENTRY.pack(width % 256, height % 256, 0, 0, 1, 32, len(data), offset))
            offset += len(data)
        for _, _, data in images:
            ico.write(data)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(f"usage: {sys.argv[0]} <output.ico> <picture.png>...")
    make_ico(sys.argv[1], sys.argv[2:])
