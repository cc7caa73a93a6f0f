#!/usr/bin/python3
"""Judges a CFF subset against the program it came from, as fontTools reads
both:

  cff_subset_check.py SOURCE SUBSET GLYPH...
  cff_subset_check.py SOURCE FILE.pdf

SOURCE is an OpenType font (a .ttc: FACE after a colon, "file.ttc:2") or a
bare CFF program, SUBSET the bare CFF program written, GLYPH the source
glyph ids asked for (those past the source's glyphs left out); or a PDF file whose first page's Type 0 font embeds
the subset, the glyphs asked for being those its CIDSet marks. Prints one line per finding and "ok" when the subset is
CID-keyed, holds glyph 0 and exactly the asked glyphs, each under the CID
that is its source id, and draws each as the source does with the same
width. Exits 1 otherwise.
"""
import io
import sys

from fontTools.cffLib import CFFFontSet
from fontTools.pens.recordingPen import RecordingPen
from fontTools.ttLib import TTFont


def source_cff(spec):
    path, _, face = spec.partition(":")
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] in (b"OTTO", b"ttcf"):
        font = TTFont(io.BytesIO(data), fontNumber=int(face or 0), lazy=True)
        return font["CFF "].cff
    cff = CFFFontSet()
    cff.decompile(io.BytesIO(data), None)
    return cff


def drawn(top, name):
    charstring = top.CharStrings[name]
    pen = RecordingPen()
    charstring.draw(pen)
    return pen.value, charstring.width


def embedded(pdf):
    import pikepdf
    with pikepdf.open(pdf) as doc:
        for _, font in doc.pages[0].Resources.Font.items():
            if font.Subtype == "/Type0":
                descriptor = font.DescendantFonts[0].FontDescriptor
                bits = descriptor.CIDSet.read_bytes()
                cids = [i for i in range(8 * len(bits)) if bits[i // 8] & (0x80 >> (i % 8))]
                return descriptor.FontFile3.read_bytes(), cids
    sys.exit("no Type 0 font")


def main():
    source = source_cff(sys.argv[1])
    if sys.argv[2].endswith(".pdf"):
        data, glyphs = embedded(sys.argv[2])
    else:
        with open(sys.argv[2], "rb") as f:
            data = f.read()
        glyphs = [int(g) for g in sys.argv[3:]]
    subset = CFFFontSet()
    subset.decompile(io.BytesIO(data), None)
    top, sub = source.topDictIndex[0], subset.topDictIndex[0]
    # Ids past the source's glyphs are not asked for.
    asked = sorted({0} | {g for g in glyphs if g < len(top.charset)})
    findings = []
    if not hasattr(sub, "ROS"):
        findings.append("not CID-keyed")
    order = top.charset
    names = sub.charset
    cids = [0 if n == ".notdef" else int(n[3:]) for n in names]
    if cids != asked:
        findings.append("CIDs %s, asked %s" % (cids, asked))
    for cid, name in zip(cids, names):
        if cid >= len(order):
            findings.append("CID %d past the source" % cid)
            continue
        want = drawn(top, order[cid])
        got = drawn(sub, name)
        if got[0] != want[0]:
            findings.append("glyph %d draws otherwise" % cid)
        if got[1] != want[1]:
            findings.append("glyph %d width %s, source %s" % (cid, got[1], want[1]))
    for line in findings:
        print(line)
    print("ok" if not findings else "%d findings" % len(findings))
    sys.exit(1 if findings else 0)


if __name__ == "__main__":
    main()
