#!/usr/bin/env python3
"""Builds the crash reporter's resources from the sources in crashreport/resources.

    make_mervane_resources.py <resources folder> <output folder>

Renders the SVG images with rsvg-convert (Debian's librsvg2-bin) at 100, 125,
150, 175 and 200 percent, packs them with main.xml into mervane.zip (the
"ZIPRES" resource 105), makes Mervane.ico (icon 103) and writes
mervane_resources.rc (zip and icon) and mervane_manifest.rc (the program's
manifest) naming those files.
"""
import os
import shutil
import struct
import subprocess
import sys
import zipfile
import zlib

# Image name -> its size in pixels at 100, 125, 150, 175 and 200 percent.
IMAGES = {
    "close": (13, 16, 20, 23, 26),
    "emoji": (41, 51, 62, 72, 82),
}
SCALES = (100, 125, 150, 175, 200)
ICON_SIZES = (16, 24, 32, 48)
# Fixed entry times keep the archive the same from build to build.
ZIP_TIME = (2021, 1, 1, 0, 0, 0)


def render(svg, size, png):
    subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), "-o", png, svg], check=True)


def read_png_rgba(path):
    """Width, height and RGBA rows of an 8-bit RGBA, non-interlaced PNG."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + ": not a PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour != 6 or interlace != 0:
        raise ValueError(path + ": expected 8-bit RGBA without interlace")
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - 4] if i >= 4 else 0
            up = previous[i]
            upper_left = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - upper_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - upper_left)
                pred = left if pa <= pb and pa <= pc else (up if pb <= pc else upper_left)
                line[i] = (line[i] + pred) & 0xFF
        rows.append(bytes(line))
        previous = line
    return width, height, rows


def icon_entry(width, height, rows):
    """A 32-bit DIB icon image: header, bottom-up BGRA pixels, AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(
        bytes(b for x in range(width) for b in (row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]))
        for row in reversed(rows))
    mask_stride = ((width + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x in range(width):
            if row[4 * x + 3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + pixels + bytes(mask)


def write_icon(svg, out_dir, ico):
    entries = []
    for size in ICON_SIZES:
        png = os.path.join(out_dir, "icon_%d.png" % size)
        render(svg, size, png)
        width, height, rows = read_png_rgba(png)
        entries.append((width, height, icon_entry(width, height, rows)))
    offset = 6 + 16 * len(entries)
    head = struct.pack("<HHH", 0, 1, len(entries))
    body = b""
    for width, height, image in entries:
        head += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(image), offset + len(body))
        body += image
    with open(ico, "wb") as f:
        f.write(head + body)


def rc_path(path):
    return os.path.abspath(path).replace("\\", "/")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    src, out = sys.argv[1], sys.argv[2]
    if shutil.which("rsvg-convert") is None:
        sys.exit("make_mervane_resources.py: rsvg-convert is missing (Debian package librsvg2-bin)")
    os.makedirs(os.path.join(out, "image"), exist_ok=True)

    entries = [("main.xml", os.path.join(src, "main.xml"))]
    for name, sizes in IMAGES.items():
        svg = os.path.join(src, "image", name + ".svg")
        for scale, size in zip(SCALES, sizes):
            entry = "image/%s%s.png" % (name, "" if scale == 100 else "@%d" % scale)
            png = os.path.join(out, entry)
            render(svg, size, png)
            entries.append((entry, png))

    zip_path = os.path.join(out, "mervane.zip")
    with zipfile.ZipFile(zip_path + ".tmp", "w", zipfile.ZIP_DEFLATED) as archive:
        for entry, path in sorted(entries):
            info = zipfile.ZipInfo(entry, ZIP_TIME)
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, open(path, "rb").read())
    os.replace(zip_path + ".tmp", zip_path)

    ico = os.path.join(out, "Mervane.ico")
    write_icon(os.path.join(src, "Mervane.svg"), out, ico)

    with open(os.path.join(out, "mervane_resources.rc"), "w") as f:
        f.write("// Made by make_mervane_resources.py.\n")
        f.write('105 ZIPRES "%s"\n' % rc_path(zip_path))
        f.write('103 ICON "%s"\n' % rc_path(ico))
    with open(os.path.join(out, "mervane_manifest.rc"), "w") as f:
        f.write("// Made by make_mervane_resources.py. 24: RT_MANIFEST.\n")
        f.write('1 24 "%s"\n' % rc_path(os.path.join(src, "Mervane.exe.manifest")))


if __name__ == "__main__":
    main()
