#!/usr/bin/env python3
"""Checks the program folder the build lays out (<build>/program):

  program_folder_check.py OBJDUMP OBJCOPY

It holds the shipped files and nothing else; its programs carry no debug
information and no symbol table, and each names, in its .gnu_debuglink
section, a file of <build>/symbols/ with the debug information whose
checksum matches, so that a crash dump can still be read with symbols.
Their sections lie in the file at page boundaries, as in memory, so that
the loader can map them instead of reading the whole image at start."""

import os
import struct
import subprocess
import sys
import tempfile
import zlib

SHIPPED = [
    "Vellomo.exe",
    "bin/webhelper/libcef.dll",
    "bin/webhelper/devtools_resources.pak",
    "bin/webhelper/fonts/pingfang.ttf",
    "bin/crashreport/Mervane.exe",
    "bin/config/config.ini",
    "bin/config/ver.ini",
    "bin/resource/Vellomo.ico",
]
PROGRAMS = ["Vellomo.exe", "bin/webhelper/libcef.dll", "bin/crashreport/Mervane.exe"]


def sections(objdump, path):
    out = subprocess.run([objdump, "-h", path], capture_output=True, text=True, check=True).stdout
    names = []
    for line in out.splitlines():
        parts = line.split()
        if len(parts) > 2 and parts[0].isdigit():
            names.append(parts[1])
    return names


def alignments(objdump, path):
    """The image's (file alignment, section alignment)."""
    out = subprocess.run([objdump, "-x", path], capture_output=True, text=True, check=True).stdout
    values = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 2 and parts[0] in ("FileAlignment", "SectionAlignment"):
            values[parts[0]] = int(parts[1], 16)
    return values.get("FileAlignment"), values.get("SectionAlignment")


def debuglink(objcopy, path, scratch):
    """The (file name, checksum) the program's .gnu_debuglink names."""
    dump = os.path.join(scratch, "link.bin")
    subprocess.run([objcopy, "--dump-section", ".gnu_debuglink=" + dump, path, os.path.join(scratch, "copy")],
                   check=True, capture_output=True)
    with open(dump, "rb") as f:
        data = f.read()
    name = data[:data.index(b"\0")].decode()
    return name, struct.unpack("<I", data[-4:])[0]


def main():
    objdump, objcopy = sys.argv[1], sys.argv[2]
    build = os.environ["VELLOMO_BUILD_DIR"]
    folder = os.path.join(build, "program")
    symbols = os.path.join(build, "symbols")
    problems = []

    present = []
    for root, _, files in os.walk(folder):
        for name in files:
            present.append(os.path.relpath(os.path.join(root, name), folder).replace(os.sep, "/"))
    for missing in sorted(set(SHIPPED) - set(present)):
        problems.append("missing from the folder: " + missing)
    for extra in sorted(set(present) - set(SHIPPED)):
        problems.append("not a shipped file: " + extra)

    with tempfile.TemporaryDirectory() as scratch:
        for program in PROGRAMS:
            path = os.path.join(folder, program)
            if not os.path.exists(path):
                continue
            names = sections(objdump, path)
            debug = [n for n in names if n.startswith(".debug")]
            if debug:
                problems.append("%s carries debug information (%s)" % (program, ", ".join(debug)))
            table = subprocess.run([objdump, "-t", path], capture_output=True, text=True).stdout
            if "no symbols" not in table:
                problems.append("%s carries a symbol table" % program)
            file_alignment, section_alignment = alignments(objdump, path)
            if file_alignment != section_alignment:
                problems.append("%s: sections aligned to %s bytes in the file, %s in memory" % (
                    program, file_alignment, section_alignment))
            if ".gnu_debuglink" not in names:
                problems.append("%s names no debug file" % program)
                continue
            link, crc = debuglink(objcopy, path, scratch)
            expected = os.path.basename(program) + ".debug"
            if link != expected:
                problems.append("%s names %s, not %s" % (program, link, expected))
                continue
            symbol_file = os.path.join(symbols, link)
            if not os.path.exists(symbol_file):
                problems.append("no %s beside the build" % symbol_file)
                continue
            with open(symbol_file, "rb") as f:
                actual = zlib.crc32(f.read()) & 0xFFFFFFFF
            if actual != crc:
                problems.append("%s: checksum %08x in the link, %08x of the file" % (link, crc, actual))
            if ".debug_info" not in sections(objdump, symbol_file):
                problems.append("%s holds no debug information" % link)

    if problems:
        print("FAILED:\n  " + "\n  ".join(problems))
        return 1
    print("PASSED: %d shipped files; programs stripped, symbols in %s" % (len(SHIPPED), symbols))
    return 0


if __name__ == "__main__":
    sys.exit(main())
