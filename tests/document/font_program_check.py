#!/usr/bin/python3
"""Checks every embedded TrueType program of a PDF file with fontTools:
table checksums and head.checkSumAdjustment, a monotonic loca inside glyf,
composite components inside the font, and a cmap that decodes. Prints one
line per program and exits 1 on the first fault."""
import io
import re
import struct
import subprocess
import sys

from fontTools.ttLib import TTFont


def checksum(data):
    data += b"\0" * ((4 - len(data) % 4) % 4)
    return sum(struct.unpack(">%dL" % (len(data) // 4), data)) & 0xFFFFFFFF


def check(program):
    if checksum(program) != 0xB1B0AFBA:
        return "checkSumAdjustment (sum %08X, %d bytes)" % (checksum(program), len(program))
    count = struct.unpack(">H", program[4:6])[0]
    for i in range(count):
        tag, want, offset, length = struct.unpack(">4sLLL", program[12 + 16 * i:28 + 16 * i])
        data = bytearray(program[offset:offset + length])
        if tag == b"head":
            data[8:12] = b"\0\0\0\0"
        if checksum(bytes(data)) != want:
            return "checksum of " + tag.decode()
    font = TTFont(io.BytesIO(program))
    glyphs = font.getGlyphOrder()
    if "loca" in font:
        loca = list(font["loca"])
        if any(b < a for a, b in zip(loca, loca[1:])) or loca[-1] > len(font.reader["glyf"]):
            return "loca"
        glyf = font["glyf"]
        for name in glyphs:
            g = glyf[name]
            if g.isComposite() and any(c.glyphName not in glyf for c in g.components):
                return "component of " + name
    if "cmap" in font:
        for table in font["cmap"].tables:
            if any(name not in glyphs for name in table.cmap.values()):
                return "cmap"
    return None


def main():
    pdf = sys.argv[1]
    xref = subprocess.run(["qpdf", "--show-xref", pdf], capture_output=True, check=True).stdout.decode()
    numbers = set()
    for obj in re.findall(r"^(\d+)/0:", xref, re.M):
        text = subprocess.run(["qpdf", "--show-object=" + obj, pdf], capture_output=True).stdout.decode("latin-1")
        numbers.update(re.findall(r"/FontFile2 (\d+) 0 R", text))
    numbers = sorted(numbers)
    for n in numbers:
        program = subprocess.run(["qpdf", "--show-object=%s" % n, "--filtered-stream-data", pdf],
                                 capture_output=True, check=True).stdout
        fault = check(program)
        if fault:
            print("object %s: %s" % (n, fault))
            return 1
        print("object %s: ok (%d bytes)" % (n, len(program)))
    print("programs: %d" % len(numbers))
    return 0


sys.exit(main())
