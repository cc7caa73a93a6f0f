#!/usr/bin/python3
"""Image files made with PIL for the shrunk-picture tests; the format
follows OUT's extension (.png, .bmp, .gif, .tif, .jpg, .jp2):

  uniform OUT MODE W H V[,V...]  W x H pixels of one colour in PIL's MODE
                                 (L, P, RGB, RGBA, CMYK, I;16); P holds the
                                 colour in a palette of 256 entries
  ramp OUT W H                   an RGB strip: red = column mod 256,
                                 green 100, blue 0
  low OUT W H BITS TYPE          a PNG of 2 or 4 bits: TYPE gray holds the
                                 middle sample (2 of 3, 8 of 15), TYPE
                                 palette index 1 of (200, 120, 40)
  keyed OUT W H                  a palette PNG whose left half is
                                 (200, 120, 40), its right half an entry
                                 that tRNS makes transparent
"""
import struct
import zlib
import sys

import numpy
from PIL import Image


def uniform(out, mode, w, h, values):
    if mode == "P":
        im = Image.new("P", (w, h), 7)
        palette = [0] * 768
        palette[21:24] = values
        im.putpalette(palette)
    elif mode == "I;16":
        im = Image.fromarray(numpy.full((h, w), values[0] * 257, dtype=numpy.uint16), "I;16")
    else:
        im = Image.new(mode, (w, h), tuple(values) if len(values) > 1 else values[0])
    options = {"quality": 95, "subsampling": 0} if out.endswith(".jpg") else {}
    im.save(out, **options)


def ramp(out, w, h):
    a = numpy.zeros((h, w, 3), dtype=numpy.uint8)
    a[:, :, 0] = numpy.arange(w) % 256
    a[:, :, 1] = 100
    Image.fromarray(a, "RGB").save(out)


def low(out, w, h, bits, kind):
    value = (1 << bits) // 2 if kind == "gray" else 1
    row = "".join(format(value, "0%db" % bits) for _ in range(w))
    row += "0" * (-len(row) % 8)
    data = b"\0" + int(row, 2).to_bytes(len(row) // 8, "big")

    def chunk(tag, body):
        return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, bits, 0 if kind == "gray" else 3, 0, 0, 0))
    if kind != "gray":
        png += chunk(b"PLTE", bytes([0, 0, 0, 200, 120, 40] + [0] * (3 * ((1 << bits) - 2))))
    png += chunk(b"IDAT", zlib.compress(data * h, 9)) + chunk(b"IEND", b"")
    open(out, "wb").write(png)


def keyed(out, w, h):
    a = numpy.full((h, w), 7, numpy.uint8)
    a[:, w // 2:] = 3
    im = Image.fromarray(a, "P")
    palette = [0] * 768
    palette[21:24] = [200, 120, 40]
    palette[9:12] = [0, 0, 255]
    im.putpalette(palette)
    im.save(out, transparency=3)


def main():
    if sys.argv[1] == "uniform":
        uniform(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]),
                [int(v) for v in sys.argv[6].split(",")])
    elif sys.argv[1] == "low":
        low(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), sys.argv[6])
    elif sys.argv[1] == "keyed":
        keyed(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    else:
        ramp(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))


if __name__ == "__main__":
    main()
