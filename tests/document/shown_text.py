#!/usr/bin/python3
"""What the text operators of a page show, one line per operator:

  shown_text.py PDF PAGE REFERENCE

Each line holds the text the operator's codes read as through its font's
ToUnicode map ('?' for a code the map leaves out), a tab, and the
characters whose glyphs it draws: each code's glyph in the embedded
TrueType program (CIDs through an Identity CIDToGIDMap) matched by outline
and advance with the glyphs of characters U+0020-U+007E of REFERENCE, a
TrueType file ('?' for none). Forms drawn by the page are read too.

  shown_text.py --unreached FONT

prints the lowest glyph id above 0 of the TrueType file FONT that no
character of its cmap subtables reaches.
"""
import io
import re
import sys

import pikepdf
from fontTools.ttLib import TTFont


def glyph_key(font, name):
    glyf = font["glyf"]
    coordinates, ends, _ = glyf[name].getCoordinates(glyf)
    return (tuple(coordinates), tuple(ends), font["hmtx"][name][0])


def reference_glyphs(path):
    font = TTFont(path)
    cmap = font.getBestCmap()
    keys = {}
    for c in list(range(0x20, 0x7F)) + list(range(0xA0, 0x100)):
        if c in cmap:
            keys.setdefault(glyph_key(font, cmap[c]), chr(c))
    return keys


def to_unicode(font):
    texts = {}
    stream = font.get("/ToUnicode")
    if stream is None:
        return texts
    cmap = stream.read_bytes().decode("latin-1")
    for block in re.findall(r"beginbfchar(.*?)endbfchar", cmap, re.S):
        for code, text in re.findall(r"<([0-9A-Fa-f]+)>\s*<([0-9A-Fa-f]*)>", block):
            texts[int(code, 16)] = bytes.fromhex(text).decode("utf-16-be")
    for block in re.findall(r"beginbfrange(.*?)endbfrange", cmap, re.S):
        for low, high, text in re.findall(r"<([0-9A-Fa-f]+)>\s*<([0-9A-Fa-f]+)>\s*<([0-9A-Fa-f]*)>", block):
            first = bytes.fromhex(text).decode("utf-16-be")
            for i in range(int(low, 16), int(high, 16) + 1):
                texts[i] = first[:-1] + chr(ord(first[-1]) + i - int(low, 16))
    return texts


class Font:
    def __init__(self, font, reference):
        self.type0 = font.get("/Subtype") == "/Type0"
        self.texts = to_unicode(font)
        descriptor = (font["/DescendantFonts"][0] if self.type0 else font).get("/FontDescriptor")
        program = descriptor.get("/FontFile2") if descriptor is not None else None
        self.program = TTFont(io.BytesIO(program.read_bytes())) if program is not None else None
        self.reference = reference

    def codes(self, data):
        if not self.type0:
            return list(data)
        return [data[i] << 8 | data[i + 1] for i in range(0, len(data) - 1, 2)]

    def drawn(self, code):
        if self.program is None or not self.type0:
            return "?"
        order = self.program.getGlyphOrder()
        if code >= len(order):
            return "?"
        return self.reference.get(glyph_key(self.program, order[code]), "?")


def show(container, reference, out):
    resources = container.get("/Resources", pikepdf.Dictionary())
    fonts = resources.get("/Font", pikepdf.Dictionary())
    xobjects = resources.get("/XObject", pikepdf.Dictionary())
    font = None
    for operands, operator in pikepdf.parse_content_stream(container):
        op = str(operator)
        if op == "Tf":
            font = Font(fonts[str(operands[0])], reference)
        elif op == "Do":
            target = xobjects[str(operands[0])]
            if target.get("/Subtype") == "/Form":
                show(target, reference, out)
        elif op in ("Tj", "TJ", "'", '"') and font is not None:
            strings = operands[0] if op == "TJ" else [operands[-1]]
            codes = []
            for item in strings:
                if isinstance(item, pikepdf.String):
                    codes += font.codes(bytes(item))
            out.append(
                "".join(font.texts.get(c, "?") for c in codes) + "\t" + "".join(font.drawn(c) for c in codes))


def unreached(path):
    font = TTFont(path)
    reached = {font.getGlyphID(name) for table in font["cmap"].tables for name in table.cmap.values()}
    return min(g for g in range(1, font["maxp"].numGlyphs) if g not in reached)


def main():
    if sys.argv[1] == "--unreached":
        print(unreached(sys.argv[2]))
        return
    pdf = pikepdf.open(sys.argv[1])
    page = pdf.pages[int(sys.argv[2]) - 1]
    out = []
    show(page.obj, reference_glyphs(sys.argv[3]), out)
    sys.stdout.write("".join(line + "\n" for line in out))


main()
