#!/usr/bin/python3
"""Small TrueType faces made with fontTools for the font-folder tests:

  folder_faces.py OUT FAMILY   a regular face of FAMILY (PostScript name
                               FAMILY without blanks, "-Regular") whose
                               letters A-Z, a-z and the space have outlines
"""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen


def box(width, height):
    pen = TTGlyphPen(None)
    pen.moveTo((50, 0))
    pen.lineTo((50, height))
    pen.lineTo((width - 50, height))
    pen.lineTo((width - 50, 0))
    pen.closePath()
    return pen.glyph()


def main():
    out, family = sys.argv[1], sys.argv[2]
    ps = family.replace(" ", "") + "-Regular"
    letters = [chr(c) for c in range(ord("A"), ord("Z") + 1)] + [chr(c) for c in range(ord("a"), ord("z") + 1)]
    names = [".notdef", "space"] + letters
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({0x20: "space", **{ord(c): c for c in letters}})
    glyphs = {".notdef": box(500, 700), "space": TTGlyphPen(None).glyph()}
    glyphs.update({c: box(600, 700 if c.isupper() else 500) for c in letters})
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({n: (250 if n == "space" else 600, 0 if n == "space" else 50) for n in names})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": family, "styleName": "Regular", "psName": ps})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200, fsType=0)
    fb.setupPost()
    fb.save(out)


if __name__ == "__main__":
    main()
