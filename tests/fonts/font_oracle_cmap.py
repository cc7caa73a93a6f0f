#!/usr/bin/python3
"""Every mapping of one cmap subtable and every glyph width, read with
fontTools, for the loader tests.

    font_oracle_cmap.py FONT FACE PLATFORM ENCODING

Prints "map CODE GLYPH" for each code of the subtable and "width GLYPH
WIDTH" (advance x 1000 / unitsPerEm, truncated) for each glyph.
"""
import sys

from fontTools.ttLib import TTFont


def main():
    path, face, platform, encoding = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    f = TTFont(path, fontNumber=face, lazy=True)
    upem = f["head"].unitsPerEm
    order = f.getGlyphOrder()
    ids = {name: i for i, name in enumerate(order)}
    sub = f["cmap"].getcmap(platform, encoding)
    out = sys.stdout
    for code, name in sorted(sub.cmap.items()):
        out.write("map %d %d\n" % (code, ids[name]))
    hmtx = f["hmtx"]
    n = f["hhea"].numberOfHMetrics
    for g, name in enumerate(order):
        out.write("width %d %d\n" % (g, hmtx[order[min(g, n - 1)]][0] * 1000 // upem))


if __name__ == "__main__":
    main()
