#!/usr/bin/env python3
"""Writes the images that the render engine tests load as module resources,
and a resource script that puts them into the test program.

    make_draw_fixtures.py OUTDIR

draw_resource.png is 3 x 2 pixels: a red row above a row of green, blue and
magenta, all opaque. It becomes resource 101 and resource "RED_ROWS", both
of type "PNG".
"""

import os
import struct
import sys
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(width, height, rows):
    raw = b"".join(b"\x00" + bytes(c for pixel in row for c in pixel) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def main():
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    red, green, blue, magenta = (255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 255, 255), (255, 0, 255, 255)
    image = os.path.join(outdir, "draw_resource.png")
    with open(image, "wb") as f:
        f.write(png(3, 2, [[red, red, red], [green, blue, magenta]]))
    path = image.replace("\\", "/")
    with open(os.path.join(outdir, "draw_fixtures.rc"), "w") as f:
        f.write('101 PNG "%s"\nRED_ROWS PNG "%s"\n' % (path, path))


if __name__ == "__main__":
    main()
