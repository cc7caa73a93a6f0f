#!/usr/bin/python3
"""One-page files whose fonts are subsets of installed faces, text at 30 pt
from (20, 80) on a 300 x 150 page:

  symbolic FACE OUT CODES TEXT [mac]  a symbolic TrueType subset of FACE
                                (a .ttc: its first face) showing TEXT under
                                the codes from CODES on, through a (3,0)
                                cmap (with "mac": a (1,0) format 6 one, as
                                office suites write), with /Widths and a
                                ToUnicode map
  simple FACE OUT ENCODING SHOWN  a subset of FACE holding A, B and C only,
                                a (3,1) cmap, ENCODING "winansi" or
                                "differences" ([90 /Z]), showing SHOWN
  type0 FACE OUT MAP W [DW2 [DW]]  an Identity-H CIDFontType2 subset of FACE
                                (glyph ids kept) showing "ABCa" (alpha) for
                                MAP "full", A and C only for "ac", or "ABC"
                                for "abc"; W is the /W array's inside,
                                DW2 and DW given as written
"""
import io
import sys

import pikepdf
from fontTools import subset
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable

N = pikepdf.Name


def load(face):
    return TTFont(face, fontNumber=0) if face.endswith(".ttc") else TTFont(face)


def subset_of(font, unicodes, retain_gids=False):
    options = subset.Options()
    options.notdef_outline = True
    options.name_IDs = ["*"]
    options.retain_gids = retain_gids
    options.drop_tables += ["FFTM"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=unicodes)
    subsetter.subset(font)
    return font


def program(font):
    data = io.BytesIO()
    font.save(data)
    return data.getvalue()


def to_unicode(pairs, code_bytes):
    entries = "".join("<%0*X> <%s>\n" % (2 * code_bytes, code, text.encode("utf-16-be").hex().upper())
                      for code, text in pairs)
    space = "<00> <FF>" if code_bytes == 1 else "<0000> <FFFF>"
    return ("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Test def /CMapType 2 def\n"
            "1 begincodespacerange %s endcodespacerange\n%d beginbfchar\n%sendbfchar\n"
            "endcmap CMapName currentdict /CMap defineresource pop end end" % (space, len(pairs), entries)).encode()


def descriptor(pdf, name, flags, fontfile):
    return pdf.make_indirect(pikepdf.Dictionary(
        Type=N.FontDescriptor, FontName=N("/" + name), Flags=flags, FontBBox=[-1021, -463, 1793, 1232],
        ItalicAngle=0, Ascent=928, Descent=-236, CapHeight=729, StemV=80,
        FontFile2=pdf.make_stream(fontfile)))


def save_page(pdf, font, shown, out, size=(300, 150)):
    page = pikepdf.Dictionary(Type=N.Page, MediaBox=[0, 0, size[0], size[1]],
                              Resources=pikepdf.Dictionary(Font=pikepdf.Dictionary(F1=font)),
                              Contents=pdf.make_stream(b"BT /F1 30 Tf 20 80 Td " + shown + b" Tj ET"))
    pdf.pages.append(pikepdf.Page(page))
    pdf.save(out)


def widths_of(font, glyphs):
    scale = 1000.0 / font["head"].unitsPerEm
    return [round(font["hmtx"][g][0] * scale) for g in glyphs]


def symbolic(face, out, first, text, kind="3,0", reads=None, save=None):
    # reads: the text the ToUnicode map gives the codes (else TEXT); save:
    # the page writer (else save_page).
    font = subset_of(load(face), [ord(c) for c in text])
    best = font.getBestCmap()
    glyphs = [best[ord(c)] for c in text]
    mac = kind == "mac"
    table = CmapSubtable.newSubtable(6 if mac else 4)
    table.platformID, table.platEncID, table.language = (1, 0, 0) if mac else (3, 0, 0)
    table.cmap = {(0 if mac else 0xF000) + first + i: g for i, g in enumerate(glyphs)}
    font["cmap"].tables = [table]
    pdf = pikepdf.new()
    name = "ABCDEF+Test"
    f = pdf.make_indirect(pikepdf.Dictionary(
        Type=N.Font, Subtype=N.TrueType, BaseFont=N("/" + name), FirstChar=first, LastChar=first + len(text) - 1,
        Widths=widths_of(font, glyphs), FontDescriptor=descriptor(pdf, name, 4, program(font)),
        ToUnicode=pdf.make_stream(to_unicode([(first + i, c) for i, c in enumerate(reads or text)], 1))))
    (save or save_page)(pdf, f, b"<" + bytes(range(first, first + len(text))).hex().encode() + b">", out)


def simple(face, out, encoding, shown):
    full = load(face)
    zwidth = widths_of(full, [full.getBestCmap()[ord("Z")]])[0]
    font = subset_of(full, [ord(c) for c in "ABC"])
    best = font.getBestCmap()
    widths = [0] * 26
    for c in "ABC":
        widths[ord(c) - 65] = widths_of(font, [best[ord(c)]])[0]
    widths[25] = zwidth
    pdf = pikepdf.new()
    name = "ABCDEF+DejaVuSans"
    enc = N.WinAnsiEncoding if encoding == "winansi" else pikepdf.Dictionary(
        Type=N.Encoding, Differences=[90, N.Z])
    f = pdf.make_indirect(pikepdf.Dictionary(
        Type=N.Font, Subtype=N.TrueType, BaseFont=N("/" + name), FirstChar=65, LastChar=90, Widths=widths,
        Encoding=enc, FontDescriptor=descriptor(pdf, name, 32, program(font))))
    save_page(pdf, f, b"(" + shown.encode() + b")", out)


def width_array(text):
    # "36 [684 686] 838 [659]": numbers and bracketed lists, one level deep.
    out, inner = [], None
    for token in text.replace("[", " [ ").replace("]", " ] ").split():
        if token == "[":
            inner = []
        elif token == "]":
            out.append(inner)
            inner = None
        else:
            (inner if inner is not None else out).append(int(token))
    return out


def type0(face, out, mapping, w, dw2=None, dw=None):
    text = "ABC" if mapping == "abc" else "ABC\u03B1"
    font = subset_of(load(face), [ord(c) for c in text], retain_gids=True)
    order = font.getGlyphOrder()
    best = font.getBestCmap()
    gids = [order.index(best[ord(c)]) for c in text]
    pairs = [(g, c) for g, c in zip(gids, text) if mapping != "ac" or c in "AC"]
    pdf = pikepdf.new()
    name = "ABCDEF+DejaVuSans"
    cid = pikepdf.Dictionary(
        Type=N.Font, Subtype=N.CIDFontType2, BaseFont=N("/" + name),
        CIDSystemInfo=pikepdf.Dictionary(Registry=pikepdf.String("Adobe"), Ordering=pikepdf.String("Identity"),
                                         Supplement=0),
        FontDescriptor=descriptor(pdf, name, 32, program(font)), CIDToGIDMap=N.Identity,
        W=width_array(w))
    if dw2 is not None:
        cid.DW2 = [int(v) for v in dw2.split()]
    if dw is not None:
        cid.DW = int(dw)
    f = pdf.make_indirect(pikepdf.Dictionary(
        Type=N.Font, Subtype=N.Type0, BaseFont=N("/" + name), Encoding=N("/Identity-H"),
        DescendantFonts=[pdf.make_indirect(cid)], ToUnicode=pdf.make_stream(to_unicode(pairs, 2))))
    save_page(pdf, f, b"<" + "".join("%04X" % g for g in gids).encode() + b">", out)


if __name__ == "__main__":
    command, args = sys.argv[1], sys.argv[2:]
    if command == "symbolic":
        symbolic(args[0], args[1], int(args[2]), *args[3:])
    elif command == "simple":
        simple(*args)
    elif command == "type0":
        type0(*args)
    else:
        sys.exit("unknown command " + command)
