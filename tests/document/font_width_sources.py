#!/usr/bin/python3
"""Files whose fonts give widths of their own, text at 30 pt from (20, 80) on
a 400 x 200 page, and faces with CFF outlines:

  symbolic FACE OUT TEXT READS   a symbolic TrueType subset of FACE showing
                                 TEXT on codes 1 on through a (3,0) cmap,
                                 with /Widths and a ToUnicode map giving
                                 code i the character READS[i]
  plain OUT SPEC                 a simple font without a program; SPEC is
                                 JSON: subtype, base, descriptor (bool),
                                 encoding ("WinAnsiEncoding", or a
                                 /Differences list over it), first, widths,
                                 shown (hex codes)
  cff FACE OUT                   an OpenType face with CFF outlines holding
                                 FACE's ASCII and Hebrew glyphs
"""
import json
import os
import sys

import pikepdf
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import font_road_sources as roads  # noqa: E402

N = pikepdf.Name


def save_page(pdf, font, shown, out):
    roads.save_page(pdf, font, shown, out, size=(400, 200))


def symbolic(face, out, text, reads):
    roads.symbolic(face, out, 1, text, reads=reads, save=save_page)


def plain(out, spec):
    s = json.loads(spec)
    pdf = pikepdf.new()
    encoding = s["encoding"]
    if isinstance(encoding, list):
        encoding = pikepdf.Dictionary(Type=N.Encoding, BaseEncoding=N.WinAnsiEncoding,
                                      Differences=[e if isinstance(e, int) else N("/" + e) for e in encoding])
    else:
        encoding = N("/" + encoding)
    font = pikepdf.Dictionary(Type=N.Font, Subtype=N("/" + s["subtype"]), BaseFont=N("/" + s["base"]),
                              FirstChar=s["first"], LastChar=s["first"] + len(s["widths"]) - 1, Widths=s["widths"],
                              Encoding=encoding)
    if s["descriptor"]:
        font.FontDescriptor = pdf.make_indirect(pikepdf.Dictionary(
            Type=N.FontDescriptor, FontName=N("/" + s["base"]), Flags=32, FontBBox=[-166, -225, 1000, 931],
            ItalicAngle=0, Ascent=718, Descent=-207, CapHeight=718, StemV=88))
    save_page(pdf, pdf.make_indirect(font), b"<" + s["shown"].encode() + b">", out)


def cff(face, out):
    source = roads.subset_of(roads.load(face), list(range(0x20, 0x7F)) + list(range(0x5D0, 0x5EB)))
    order = source.getGlyphOrder()
    glyphs = source.getGlyphSet()
    charstrings = {}
    for g in order:
        pen = T2CharStringPen(source["hmtx"][g][0], glyphs)
        glyphs[g].draw(pen)
        charstrings[g] = pen.getCharString()
    hhea = source["hhea"]
    name = "DejaVuHebrewCFF"
    fb = FontBuilder(source["head"].unitsPerEm, isTTF=False)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(source.getBestCmap())
    fb.setupCFF(name, {"FullName": name}, charstrings, {})
    fb.setupHorizontalMetrics({g: source["hmtx"][g] for g in order})
    fb.setupHorizontalHeader(ascent=hhea.ascent, descent=hhea.descent)
    fb.setupNameTable({"familyName": "DejaVu Hebrew CFF", "styleName": "Regular", "psName": name})
    fb.setupOS2(sTypoAscender=hhea.ascent, usWinAscent=hhea.ascent, usWinDescent=-hhea.descent)
    fb.setupPost()
    fb.save(out)


if __name__ == "__main__":
    command, args = sys.argv[1], sys.argv[2:]
    if command == "symbolic":
        symbolic(*args)
    elif command == "plain":
        plain(*args)
    elif command == "cff":
        cff(*args)
    else:
        sys.exit("unknown command " + command)
