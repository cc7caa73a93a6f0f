#!/usr/bin/python3
"""The images each page of a PDF draws, its own and those of the forms it
draws, one line each, read with pikepdf and PIL:

  PAGE WIDTHxHEIGHT MODE LOW,HIGH LOW,HIGH ...

PAGE counts from 1; MODE is PIL's mode of the decoded image (an indexed
image is taken through its palette, as RGB); each pair is the least and
the largest sample of one band.
"""
import sys

import numpy
import pikepdf


def images(resources, seen):
    xobjects = resources.get("/XObject", {}) if resources is not None else {}
    for _, x in xobjects.items():
        if x.objgen in seen:
            continue
        seen.add(x.objgen)
        if x.get("/Subtype") == "/Image":
            yield x
        elif x.get("/Subtype") == "/Form":
            yield from images(x.get("/Resources"), seen)


def describe(x):
    im = pikepdf.PdfImage(x).as_pil_image()
    if im.mode == "P":
        im = im.convert("RGB")
    a = numpy.asarray(im)
    if a.ndim == 2:
        a = a[:, :, None]
    bands = " ".join("%d,%d" % (a[:, :, k].min(), a[:, :, k].max()) for k in range(a.shape[2]))
    return "%dx%d %s %s" % (im.width, im.height, im.mode, bands)


def main():
    with pikepdf.open(sys.argv[1]) as pdf:
        for number, page in enumerate(pdf.pages, 1):
            for x in images(page.obj.get("/Resources"), set()):
                print(number, describe(x))


if __name__ == "__main__":
    main()
