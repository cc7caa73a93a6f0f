#!/usr/bin/python3
"""Image files made with PIL for the shrunk-picture tests; the format
follows OUT's extension (.png, .bmp, .gif, .tif, .jpg, .jp2):

  uniform OUT MODE W H V[,V...]  W x H pixels of one colour in PIL's MODE
                                 (L, P, RGB, RGBA, CMYK, I;16); P holds the
                                 colour in a palette of 256 entries
  ramp OUT W H                   an RGB strip: red = column mod 256,
                                 green 100, blue 0
"""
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


def main():
    if sys.argv[1] == "uniform":
        uniform(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]),
                [int(v) for v in sys.argv[6].split(",")])
    else:
        ramp(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))


if __name__ == "__main__":
    main()
