#!/usr/bin/python3
"""Writes the seed programs of the sfnt fuzz target into fuzz/corpus/font_sfnt/:
small TrueType fonts made with fontTools' FontBuilder (a format-4 font, one
with a format-12 cmap and a composite glyph, and a two-face collection).

    /usr/bin/python3 scripts/gen_font_fuzz_seeds.py
"""
import io
import os

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTCollection, TTFont
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphComponent

OUT = os.path.join(os.path.dirname(__file__), "..", "fuzz", "corpus", "font_sfnt")


def box():
    pen = TTGlyphPen(None)
    pen.moveTo((50, 0))
    pen.lineTo((50, 700))
    pen.lineTo((450, 700))
    pen.lineTo((450, 0))
    pen.closePath()
    return pen.glyph()


def make(name, cmap, composite=False, upem=1000):
    order = [".notdef", "space", "A", "B"]
    fb = FontBuilder(upem, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    glyphs = {".notdef": box(), "space": TTGlyphPen(None).glyph(), "A": box(), "B": box()}
    if composite:
        c = Glyph()
        c.numberOfContours = -1
        comp = GlyphComponent()
        comp.glyphName = "A"
        comp.x, comp.y, comp.flags = 0, 0, 0
        c.components = [comp]
        glyphs["B"] = c
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({g: (500, 50) for g in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": name, "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=700, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    return fb.font


def save(font, filename):
    buf = io.BytesIO()
    font.save(buf)
    with open(os.path.join(OUT, filename), "wb") as f:
        f.write(buf.getvalue())
    return buf.getvalue()


def main():
    os.makedirs(OUT, exist_ok=True)
    simple = make("Seed", {0x20: "space", 0x41: "A", 0x42: "B"})
    save(simple, "format4.ttf")
    wide = make("Wide", {0x20: "space", 0x41: "A", 0x1F600: "B"}, composite=True, upem=2048)
    data = save(wide, "format12_composite.ttf")
    coll = TTCollection()
    coll.fonts = [TTFont(io.BytesIO(data)), make("Other", {0x41: "A"})]
    coll.save(os.path.join(OUT, "two_faces.ttc"))


if __name__ == "__main__":
    main()
