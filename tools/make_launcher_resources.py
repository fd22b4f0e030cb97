#!/usr/bin/env python3
"""Makes the launcher's built-in resources from the repository's own files.

  make_launcher_resources.py SKIN_FOLDER OUT_FOLDER

Writes into OUT_FOLDER:
  launcher_resources.zip  the layouts of SKIN_FOLDER and image/loading.gif,
                          linked into Vellomo.exe as zip resource 201 "ZIPRES"
  Vellomo.ico             the program icon (16, 32, 48 and 256 pixels), the
                          icon group 202 and bin\\resource\\Vellomo.ico
  loading.gif             the animated loading image (also inside the zip)

Everything is drawn here, so the build can always make it again.
"""

import math
import os
import struct
import sys
import zipfile

LAYOUTS = ("main.xml", "main_big.xml", "main_checking.xml", "tray_menu.xml", "tray_menu_multi.xml",
           "custom_service.xml")

# A fixed date keeps the archive's bytes the same from one build to the next.
ZIP_DATE = (2021, 1, 1, 0, 0, 0)


# -- icon ------------------------------------------------------------------

def icon_pixel(x, y):
    """RGBA of the icon at a point of the unit square: a rounded square with
    a teal-to-blue gradient and a white "V"."""
    r = 0.2
    dx = max(abs(x - 0.5) - (0.5 - r), 0.0)
    dy = max(abs(y - 0.5) - (0.5 - r), 0.0)
    if math.hypot(dx, dy) > r:
        return (0, 0, 0, 0)
    t = (x + y) / 2
    bg = (int(20 + 30 * t), int(170 - 90 * t), int(190 + 50 * t))
    # The V: two strokes from the top corners to the bottom middle.
    def stroke(ax, ay, bx, by):
        px, py = x - ax, y - ay
        vx, vy = bx - ax, by - ay
        k = max(0.0, min(1.0, (px * vx + py * vy) / (vx * vx + vy * vy)))
        return math.hypot(px - k * vx, py - k * vy)
    d = min(stroke(0.27, 0.27, 0.5, 0.75), stroke(0.73, 0.27, 0.5, 0.75))
    if d < 0.075:
        return (255, 255, 255, 255)
    return bg + (255,)


def render_icon(size):
    """Rows bottom-up of BGRA bytes, 4x4 supersampled."""
    rows = []
    for row in range(size - 1, -1, -1):
        line = bytearray()
        for col in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(4):
                for sx in range(4):
                    p = icon_pixel((col + (sx + 0.5) / 4) / size, (row + (sy + 0.5) / 4) / size)
                    a = p[3]
                    acc[0] += p[0] * a
                    acc[1] += p[1] * a
                    acc[2] += p[2] * a
                    acc[3] += a
            alpha = acc[3] // 16
            if acc[3]:
                rgb = [acc[i] // acc[3] for i in range(3)]
            else:
                rgb = [0, 0, 0]
            line += bytes((rgb[2], rgb[1], rgb[0], alpha))
        rows.append(bytes(line))
    return rows


def icon_image(size):
    rows = render_icon(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    mask_stride = ((size + 31) // 32) * 4
    mask = bytes(mask_stride * size)  # Alpha decides; the mask is all "draw".
    return header + b"".join(rows) + mask


def make_icon(path):
    sizes = (16, 32, 48, 256)
    images = [icon_image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for size, image in zip(sizes, images):
        dim = 0 if size == 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open(path, "wb") as f:
        f.write(out + b"".join(images))


# -- animated GIF ----------------------------------------------------------

def lzw_pack(pixels):
    """LZW data with 8-bit minimum code size that never grows past 9-bit
    codes: a clear code every 250 pixels keeps the table small."""
    clear, end = 256, 257
    codes = []
    for i, p in enumerate(pixels):
        if i % 250 == 0:
            codes.append(clear)
        codes.append(p)
    codes.append(end)
    bits = 0
    nbits = 0
    out = bytearray()
    for c in codes:
        bits |= c << nbits
        nbits += 9
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8
    if nbits:
        out.append(bits & 0xFF)
    blocks = bytearray()
    for i in range(0, len(out), 255):
        chunk = out[i:i + 255]
        blocks.append(len(chunk))
        blocks += chunk
    return bytes(blocks) + b"\x00"


def make_gif(path, size=32, frames=8):
    palette = [(0, 0, 0), (80, 86, 100), (226, 227, 231), (46, 46, 46)] + [(0, 0, 0)] * 252
    out = bytearray(b"GIF89a")
    out += struct.pack("<HHBBB", size, size, 0xF7, 0, 0)  # Global table of 256 colours.
    for colour in palette:
        out += bytes(colour)
    out += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # Loop for ever.
    for f in range(frames):
        pixels = []
        for y in range(size):
            for x in range(size):
                colour = 0
                for dot in range(frames):
                    angle = 2 * math.pi * dot / frames
                    cx = size / 2 + math.cos(angle) * size * 0.34
                    cy = size / 2 + math.sin(angle) * size * 0.34
                    if math.hypot(x + 0.5 - cx, y + 0.5 - cy) < size * 0.09:
                        colour = 2 if dot == f else 1
                pixels.append(colour)
        # Graphic control: 80 ms, colour 0 transparent.
        out += b"\x21\xF9\x04\x05" + struct.pack("<H", 8) + b"\x00\x00"
        out += b"\x2C" + struct.pack("<HHHHB", 0, 0, size, size, 0)
        out += b"\x08" + lzw_pack(pixels)
    out += b"\x3B"
    with open(path, "wb") as f:
        f.write(out)


def make_zip(path, skin, gif):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name in LAYOUTS:
            with open(os.path.join(skin, name), "rb") as f:
                archive.writestr(zipfile.ZipInfo(name, ZIP_DATE), f.read(), zipfile.ZIP_DEFLATED)
        with open(gif, "rb") as f:
            archive.writestr(zipfile.ZipInfo("image/loading.gif", ZIP_DATE), f.read(), zipfile.ZIP_DEFLATED)


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    skin, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    gif = os.path.join(out, "loading.gif")
    make_gif(gif)
    make_zip(os.path.join(out, "launcher_resources.zip"), skin, gif)
    make_icon(os.path.join(out, "Vellomo.ico"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
