#!/usr/bin/python3
"""Source files for the font text tests, made from real programs:

  cmap30 SOURCE OUT KEEP   every embedded TrueType program of SOURCE gets a
                           (3,0) cmap subtable mapping U+F000 + code as its
                           (1,0) subtable maps the code; KEEP 0 drops the
                           (1,0) subtable, KEEP 2 keeps it and leaves code 1
                           out of the (3,0) one
  ffi SOURCE OUT           the ToUnicode maps of SOURCE with <00660066006C>
                           (ffl) made <006600660069> (ffi)
  drop SOURCE OUT TEXT     the ToUnicode maps of SOURCE without the entries
                           whose text is TEXT (hex, as <0071>)
  type1c OTF OUT           a page showing "He\\374llo" in a Type1C subset of
                           the OpenType program OTF, WinAnsi with code 252
                           named .notdef
  symbolface TTF OUT CMAP  a subset of TTF whose only cmap subtable, (1,0)
                           for CMAP "10" (format 0) or "10f6" (format 6), or
                           (3,0) for "30", maps the codes of
                           "abgdp" in Symbol to the glyphs of alpha, beta,
                           gamma, delta and pi, as a symbol face of its own
"""
import io
import re
import sys

import pikepdf
from fontTools import subset
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable


def cmap30(source, out, keep):
    pdf = pikepdf.open(source)
    for obj in pdf.objects:
        if not isinstance(obj, pikepdf.Dictionary) or obj.get("/Type") != "/FontDescriptor":
            continue
        if "/FontFile2" not in obj:
            continue
        font = TTFont(io.BytesIO(obj.FontFile2.read_bytes()))
        mac = font["cmap"].getcmap(1, 0)
        symbol = CmapSubtable.newSubtable(4)
        symbol.platformID, symbol.platEncID, symbol.language = 3, 0, 0
        symbol.cmap = {0xF000 + code: glyph for code, glyph in mac.cmap.items() if keep != 2 or code != 1}
        font["cmap"].tables = ([mac] if keep else []) + [symbol]
        data = io.BytesIO()
        font.save(data)
        obj.FontFile2 = pdf.make_stream(data.getvalue())
    pdf.save(out)


def ffi(source, out):
    pdf = pikepdf.open(source)
    for obj in pdf.objects:
        if isinstance(obj, pikepdf.Dictionary) and obj.get("/Type") == "/Font" and "/ToUnicode" in obj:
            data = obj.ToUnicode.read_bytes()
            obj.ToUnicode = pdf.make_stream(data.replace(b"<00660066006C>", b"<006600660069>"))
    pdf.save(out)


def drop(source, out, text):
    pdf = pikepdf.open(source)
    entry = re.compile(rb"<[0-9A-Fa-f]+>\s*<" + text.encode() + rb">\s*", re.I)
    for obj in pdf.objects:
        if isinstance(obj, pikepdf.Dictionary) and obj.get("/Type") == "/Font" and "/ToUnicode" in obj:
            data = obj.ToUnicode.read_bytes()
            kept, n = entry.subn(b"", data)
            # Each bfchar block's count tells its entries.
            blocks = re.split(rb"(\d+)(\s+beginbfchar)(.*?)(endbfchar)", kept, flags=re.S)
            for i in range(1, len(blocks), 5):
                blocks[i] = str(len(re.findall(rb"<[0-9A-Fa-f]+>\s*<[0-9A-Fa-f]*>", blocks[i + 2]))).encode()
            if n:
                obj.ToUnicode = pdf.make_stream(b"".join(blocks))
    pdf.save(out)


def type1c(otf, out):
    font = TTFont(otf)
    options = subset.Options()
    options.glyph_names = True
    options.notdef_outline = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(glyphs=["H", "e", "l", "o", "udieresis"])
    subsetter.subset(font)
    cff = io.BytesIO()
    font["CFF "].cff.compile(cff, font)
    scale = 1000.0 / font["head"].unitsPerEm
    widths = [0] * 224
    for code, name in [(72, "H"), (101, "e"), (108, "l"), (111, "o")]:
        widths[code - 32] = round(font["hmtx"][name][0] * scale)
    pdf = pikepdf.new()
    N = pikepdf.Name
    descriptor = pdf.make_indirect(pikepdf.Dictionary(
        Type=N.FontDescriptor, FontName=N("/ABCDEF+NimbusSans-Regular"), Flags=32,
        FontBBox=[-200, -300, 1000, 1000], ItalicAngle=0, Ascent=900, Descent=-200, CapHeight=700, StemV=80,
        FontFile3=pdf.make_stream(cff.getvalue(), Subtype=N.Type1C)))
    f = pdf.make_indirect(pikepdf.Dictionary(
        Type=N.Font, Subtype=N.Type1, BaseFont=N("/ABCDEF+NimbusSans-Regular"), FirstChar=32, LastChar=255,
        Widths=widths, FontDescriptor=descriptor,
        Encoding=pikepdf.Dictionary(Type=N.Encoding, BaseEncoding=N.WinAnsiEncoding,
                                    Differences=[252, N("/.notdef")])))
    page = pikepdf.Dictionary(Type=N.Page, MediaBox=[0, 0, 200, 100],
                              Resources=pikepdf.Dictionary(Font=pikepdf.Dictionary(F1=f)),
                              Contents=pdf.make_stream(b"BT /F1 36 Tf 10 40 Td (He\374llo) Tj ET"))
    pdf.pages.append(pikepdf.Page(page))
    pdf.save(out)


def symbolface(ttf, out, kind):
    codes = {0x20: 0x20, 0x61: 0x3B1, 0x62: 0x3B2, 0x67: 0x3B3, 0x64: 0x3B4, 0x70: 0x3C0}
    font = TTFont(ttf)
    options = subset.Options()
    options.notdef_outline = True
    options.name_IDs = ["*"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=list(codes.values()))
    subsetter.subset(font)
    best = font.getBestCmap()
    glyphs = {code: best[u] for code, u in codes.items()}
    table = CmapSubtable.newSubtable({"10": 0, "10f6": 6}.get(kind, 4))
    if kind.startswith("10"):
        table.platformID, table.platEncID, table.language = 1, 0, 0
        table.cmap = glyphs
    else:
        table.platformID, table.platEncID, table.language = 3, 0, 0
        table.cmap = {0xF000 + code: glyph for code, glyph in glyphs.items()}
    font["cmap"].tables = [table]
    font["OS/2"].ulCodePageRange1 = 1 << 31
    font.save(out)


if __name__ == "__main__":
    if sys.argv[1] == "cmap30":
        cmap30(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    elif sys.argv[1] == "ffi":
        ffi(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "drop":
        drop(sys.argv[2], sys.argv[3], sys.argv[4])
    elif sys.argv[1] == "type1c":
        type1c(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "symbolface":
        symbolface(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        sys.exit("unknown command " + sys.argv[1])
