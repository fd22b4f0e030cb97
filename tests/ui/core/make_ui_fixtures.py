#!/usr/bin/env python3
"""Writes the zip archives and layouts that the UI tests read, and a resource
script that puts them into the test programs.

    make_ui_fixtures.py OUTDIR

The archives are written byte by byte (not with zipfile) so that damaged
variants can be made on purpose: each variant changes one field of a good
archive. Every archive lands in OUTDIR and is named in OUTDIR/ui_fixtures.rc
as an RCDATA resource of the same name in upper case (dots as underscores).
"""

import os
import struct
import sys
import zlib

DOS_TIME = (13 << 11) | (45 << 5) | (30 // 2)  # 13:45:30
DOS_DATE = ((2024 - 1980) << 9) | (5 << 5) | 17  # 2024-05-17


def crc_table():
    table = []
    for n in range(256):
        c = n
        for _ in range(8):
            c = (0xEDB88320 ^ (c >> 1)) if c & 1 else (c >> 1)
        table.append(c)
    return table


CRC_TABLE = crc_table()


class Cipher:
    """The traditional PKWARE stream cipher."""

    def __init__(self, password):
        self.keys = [0x12345678, 0x23456789, 0x34567890]
        for b in password:
            self.update(b)

    def crc(self, crc, b):
        return CRC_TABLE[(crc ^ b) & 0xFF] ^ (crc >> 8)

    def update(self, b):
        k = self.keys
        k[0] = self.crc(k[0], b)
        k[1] = ((k[1] + (k[0] & 0xFF)) * 134775813 + 1) & 0xFFFFFFFF
        k[2] = self.crc(k[2], (k[1] >> 24) & 0xFF)

    def encrypt(self, data):
        out = bytearray()
        for b in data:
            t = (self.keys[2] | 2) & 0xFFFF
            out.append(b ^ (((t * (t ^ 1)) >> 8) & 0xFF))
            self.update(b)
        return bytes(out)


def deflate(data):
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


def ut_block(mtime=None, atime=None, ctime=None):
    flags, body = 0, b""
    for bit, t in enumerate((mtime, atime, ctime)):
        if t is not None:
            flags |= 1 << bit
            body += struct.pack("<i", t)
    return struct.pack("<HHB", 0x5455, 1 + len(body), flags) + body


class Entry:
    def __init__(self, name, data, method=8, password=None, local_extra=b"", central_extra=b"",
                 made_by=0x0014, external=0x20, local=None, central=None, payload=None):
        self.name = name.encode("utf-8") if isinstance(name, str) else name
        self.data = data
        self.method = method
        self.password = password
        self.local_extra = local_extra
        self.central_extra = central_extra
        self.made_by = made_by
        self.external = external
        self.local = local or {}  # field overrides of the local header
        self.central = central or {}  # field overrides of the central header
        self.payload = payload  # raw compressed bytes instead of the computed ones


def build(entries, comment=b"", prefix=b"", end=None):
    """The archive's bytes; `end` overrides fields of the end record."""
    out = bytearray(prefix)
    central = bytearray()
    for e in entries:
        crc = zlib.crc32(e.data) & 0xFFFFFFFF
        flags = 0
        payload = deflate(e.data) if e.method == 8 else e.data
        if e.password is not None:
            flags |= 1
            cipher = Cipher(e.password)
            header = bytes(range(1, 12)) + bytes([crc >> 24])
            payload = cipher.encrypt(header + payload)
        if e.payload is not None:
            payload = e.payload
        f = dict(version=20, flags=flags, method=e.method, time=DOS_TIME, date=DOS_DATE, crc=crc,
                 csize=len(payload), usize=len(e.data), nlen=len(e.name), offset=len(out) - len(prefix))
        lf = dict(f, **e.local)
        out += struct.pack("<IHHHHHIIIHH", lf.get("sig", 0x04034B50), lf["version"], lf["flags"], lf["method"],
                           lf["time"], lf["date"], lf["crc"], lf["csize"], lf["usize"], lf["nlen"],
                           len(e.local_extra))
        out += e.name + e.local_extra + payload
        cf = dict(f, **e.central)
        central += struct.pack("<IHHHHHHIIIHHHHHII", cf.get("sig", 0x02014B50), e.made_by, cf["version"],
                               cf["flags"], cf["method"], cf["time"], cf["date"], cf["crc"], cf["csize"],
                               cf["usize"], cf["nlen"], len(e.central_extra), 0, 0, 0, e.external,
                               cf["offset"])
        central += e.name + e.central_extra
    cd_offset = len(out) - len(prefix)
    out += central
    r = dict(disk=0, cd_disk=0, here=len(entries), total=len(entries), cd_size=len(central),
             cd_offset=cd_offset, clen=len(comment))
    r.update(end or {})
    out += struct.pack("<IHHHHIIH", 0x06054B50, r["disk"], r["cd_disk"], r["here"], r["total"], r["cd_size"],
                       r["cd_offset"], r["clen"])
    return bytes(out + comment)


TEXT = b"The quick brown fox jumps over the lazy dog.\n" * 40
GIF = b"GIF89a" + bytes(range(256)) * 4
MTIME, ATIME, CTIME = 1700000000, 1700000100, 1600000000


def good_entries():
    """Seven entries: stored and deflated copies, mixed case, an encrypted
    one, one with extended timestamps, and names to be cleaned."""
    return [
        Entry("stored.txt", TEXT, method=0),
        Entry("deflated.txt", TEXT),
        Entry("image/Loading.GIF", GIF),
        Entry("secret.txt", TEXT, method=0, password=b"pass"),
        Entry("stamped.txt", b"stamp", local_extra=ut_block(MTIME, ATIME, CTIME),
              central_extra=ut_block(MTIME)),
        Entry("C:/../../outside.txt", b"cleaned", made_by=0x0314, external=(0o100444 << 16)),
        Entry("folder/", b"", method=0, external=0x10),
    ]


def write_good_archives(out):
    out["good.zip"] = build(good_entries(), comment=b"c" * 2000)
    # A self-extractor-like stub in front: every offset is shifted.
    out["prefixed.zip"] = build(good_entries(), prefix=b"MZ" + b"\0" * 510)


def write_damaged_archives(out):
    one = [Entry("a.txt", TEXT)]
    out["not_a_zip.bin"] = b"PK\x03\x04 this is not an archive " * 10
    out["split.zip"] = build(one, end=dict(disk=1))
    out["counts_differ.zip"] = build(one, end=dict(here=2))
    # offset + size wraps past 32 bits onto a small number.
    out["wrapping_directory.zip"] = build(one, end=dict(cd_offset=0xFFFFFFF0, cd_size=0x20))
    out["bad_central_signature.zip"] = build([Entry("a.txt", TEXT, central=dict(sig=0x02014B51))])
    out["bad_local_signature.zip"] = build([Entry("a.txt", TEXT, local=dict(sig=0x04034B51))])
    out["local_method_differs.zip"] = build([Entry("a.txt", TEXT, local=dict(method=0))])
    out["local_offset_outside.zip"] = build([Entry("a.txt", TEXT, central=dict(offset=0x7FFFFFF0))])
    # A "UT" block that claims only its flags byte, though the flags announce
    # a time: the four bytes after it belong to the next block.
    short_ut = struct.pack("<HHB", 0x5455, 1, 1) + struct.pack("<HH", 0xCAFE, 4) + struct.pack("<i", 12345)
    out["short_ut_block.zip"] = build([Entry("a.txt", b"x", method=0, local_extra=short_ut)])
    # A "UT" block longer than the extra field that holds it.
    long_ut = struct.pack("<HHB", 0x5455, 200, 1) + struct.pack("<i", MTIME)[:2]
    out["overlong_ut_block.zip"] = build([Entry("a.txt", b"x", method=0, local_extra=long_ut)])
    # Stored, but the directory's sizes disagree (both headers alike).
    sizes = dict(usize=len(TEXT) + 100)
    out["stored_sizes_differ.zip"] = build([Entry("a.txt", TEXT, method=0, local=sizes, central=sizes)])
    # Deflated data cut short: the inflater runs out of input.
    cut = deflate(TEXT)[:20]
    out["truncated_deflate.zip"] = build([Entry("a.txt", TEXT, payload=cut)])
    # The stream ends before the size the directory promises.
    more = dict(usize=len(TEXT) * 2)
    out["short_stream.zip"] = build([Entry("a.txt", TEXT, local=more, central=more)])
    out["garbage_deflate.zip"] = build([Entry("a.txt", TEXT, payload=b"\xff" * 64)])
    # Encrypted, but shorter than the 12-byte encryption header.
    out["short_encrypted.zip"] = build([Entry("a.txt", b"abc", method=0, password=b"pass", payload=b"\x01\x02\x03",
                                              local=dict(usize=3), central=dict(usize=3))])


def png(width, height, rgba):
    """A PNG of one colour, RGBA 8 bits per channel."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    rows = b"".join(b"\0" + bytes(rgba) * width for _ in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def layout_entries():
    """The layouts and files of the resource zip that the layout tests use."""
    main = (
        '<?xml version="1.0" encoding="utf-8"?>\n'
        '<Window size="400,300" maxinfo="800,600" caption="0,0,0,30">\n'
        '  <Image name="image\\dot.png"/>\n'
        '  <Font id="0" name="Tahoma" size="12" default="true"/>\n'
        '  <Font id="1" name="Tahoma" size="16" bold="true"/>\n'
        '  <VerticalLayout name="body" bkcolor="#FF204060">\n'
        '    <Control name="top" height="30"/>\n'
        '    <Include source="layout\\part.xml" count="2"/>\n'
        '    <PlaceHolder name="webmain"/>\n'
        '  </VerticalLayout>\n'
        '</Window>\n'
    )
    part = '<Window><Control name="part" height="10"/></Window>\n'
    return [
        Entry("main.xml", b"\xef\xbb\xbf" + main.encode("utf-8")),
        Entry("Layout/Part.xml", part.encode("utf-8"), method=0),
        Entry("image/dot.png", png(2, 2, (255, 0, 0, 255))),
        Entry("empty.xml", b"", method=0),
        Entry("huge.xml", b"<a/>" + b" " * (4 * 1024 * 1024)),
        Entry("broken.xml", TEXT, payload=b"\xff" * 64),
        # A font whose directory claims nearly 4 GB: refused before allocating.
        Entry("fonts/damaged.ttf", b"\0" * 64, local=dict(usize=0xFFFFFFF0), central=dict(usize=0xFFFFFFF0)),
    ]


def main():
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    archives = {}
    write_good_archives(archives)
    write_damaged_archives(archives)
    archives["layouts.zip"] = build(layout_entries())
    lines = ["// Written by make_ui_fixtures.py: the UI tests' archives."]
    for name, data in sorted(archives.items()):
        path = os.path.join(outdir, name)
        with open(path, "wb") as f:
            f.write(data)
        resource = name.upper().replace(".", "_")
        lines.append('%s RCDATA "%s"' % (resource, path.replace("\\", "/")))
    # The layout archive is also the program's resource zip, as in the launcher.
    lines.append('201 ZIPRES "%s"' % os.path.join(outdir, "layouts.zip"))
    # Layouts as module resources: their includes are resource ids too.
    resource_layouts = {
        301: '<Window><VerticalLayout><Include source="302" count="2"/></VerticalLayout></Window>',
        302: '<Window><Control name="from_resource" height="5"/></Window>',
    }
    for number, text in sorted(resource_layouts.items()):
        path = os.path.join(outdir, "layout_%d.xml" % number)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        lines.append('%d LAYOUT "%s"' % (number, path))
    with open(os.path.join(outdir, "ui_fixtures.rc"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
