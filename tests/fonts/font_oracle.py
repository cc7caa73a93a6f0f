#!/usr/bin/python3
"""Reference values for the font loader tests, read with fontTools.

    font_oracle.py FONT FACE CODE...

Prints "key value" lines: the metrics in 1/1000 em after the loader's own
derivations (CapHeight from sTypoAscender, Ascent from usWinAscent, scaled
values truncated toward zero, the italic-angle clamp, ...), the PostScript
name, and for each code its glyph id and width through the first Windows
cmap subtable.
"""
import sys

from fontTools.ttLib import TTFont


def main():
    path, face = sys.argv[1], int(sys.argv[2])
    codes = [int(c, 0) for c in sys.argv[3:]]
    f = TTFont(path, fontNumber=face, lazy=True)
    head, hhea, maxp, post = f["head"], f["hhea"], f["maxp"], f["post"]
    upem = head.unitsPerEm

    def s(v):
        q = abs(v) * 1000 // upem
        return -q if v < 0 else q

    out = {}
    bbox = [s(head.xMin), s(head.yMin), s(head.xMax), s(head.yMax)]
    os2 = f["OS/2"]
    weight = os2.usWeightClass
    weight = weight * 100 if 1 <= weight <= 9 else weight
    bold = bool(os2.fsSelection & 0x20)
    ascent = s(os2.usWinAscent if os2.usWinAscent < 0x8000 else os2.usWinAscent - 0x10000)
    descent = s(os2.sTypoDescender)
    cap = s(os2.sTypoAscender)
    line = s(os2.usWinDescent)
    if ascent == 0:
        ascent = bbox[3]
    if descent > 0:
        descent = -descent
    elif descent < 0:
        bbox[1] = descent
    else:
        descent = bbox[1]
    line += ascent
    if cap == 0:
        cap = ascent + descent
    bbox[3] = ascent
    first, last = os2.usFirstCharIndex, os2.usLastCharIndex
    if first >= 0xF000:
        first = (first + 0x1000) & 0xFFFF
    if first > 254:
        first = 32
    if last >= 0xF000:
        last = (last + 0x1000) & 0xFFFF
    if last > 254:
        last = 255
    if last <= first:
        last = 255
    angle = int(post.italicAngle)
    if angle < -15 or angle > 15:
        angle = -11
    if bold and weight < 700:
        weight = 700
    out.update(
        unitsPerEm=upem, numGlyphs=maxp.numGlyphs, numberOfHMetrics=hhea.numberOfHMetrics,
        Ascent=ascent, Descent=descent, CapHeight=cap, LineHeight=line,
        AvgWidth=s(abs(os2.xAvgCharWidth)), Weight=weight, XHeight=int(cap * 0.7),
        FirstChar=first, LastChar=last, ItalicAngle=angle,
        UnderlinePosition=s(post.underlinePosition), UnderlineThickness=s(post.underlineThickness),
        StrikeoutPosition=s(os2.yStrikeoutPosition), StrikeoutSize=s(os2.yStrikeoutSize),
        BBoxLeft=bbox[0], BBoxBottom=bbox[1], BBoxRight=bbox[2], BBoxTop=bbox[3],
        Bold=int(bold), Italic=os2.fsSelection & 1)

    order = f.getGlyphOrder()
    hmtx = f["hmtx"]
    n = hhea.numberOfHMetrics

    def width(g):
        # Advances past numberOfHMetrics repeat the last one.
        return hmtx[order[min(g, n - 1)]][0] * 1000 // upem

    out["FixedPitch"] = 1 if n < 4 else 0
    out["MissingWidth"] = width(n - 1) if n >= 4 and n != maxp.numGlyphs else 0

    sub = next(t for t in f["cmap"].tables if t.platformID == 3)
    for c in codes:
        name = sub.cmap.get(c)
        g = f.getGlyphID(name) if name else 0
        out["glyph:%d" % c] = g
        out["width:%d" % c] = width(g)
    for k, v in out.items():
        print(k, v)
    ps = f["name"].getDebugName(6) or ""
    print("psname", ps.replace(" ", ""))


if __name__ == "__main__":
    main()
