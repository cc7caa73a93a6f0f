#!/usr/bin/python3
"""Rewrites a file so that the fonts of its first page share one ToUnicode
stream (every entry of their maps, the first font's
where two give a code text) and its Type 0 fonts over
Identity-H one embedded CMap that maps like Identity-H; the fonts of page 1
of each EXTRA file are added to the page first, with their text.

usage: share_maps.py SOURCE OUTPUT [EXTRA...]"""
import re
import sys

import pikepdf

IDENTITY = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
            b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> def\n"
            b"/CMapName /Shared-Identity def /CMapType 1 def\n"
            b"1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
            b"1 begincidrange <0000> <FFFF> 0 endcidrange\n"
            b"endcmap CMapName currentdict /CMap defineresource pop end end\n")


def entries(data):
    """code -> destination hex of a map's bfchar and bfrange entries."""
    out = {}
    text = data.decode("latin-1")
    for block in re.findall(r"beginbfchar(.*?)endbfchar", text, re.S):
        for code, dest in re.findall(r"<([0-9A-Fa-f]+)>\s*<([0-9A-Fa-f]*)>", block):
            out.setdefault(int(code, 16), dest.upper())
    for block in re.findall(r"beginbfrange(.*?)endbfrange", text, re.S):
        for low, high, dest in re.findall(r"<([0-9A-Fa-f]+)>\s*<([0-9A-Fa-f]+)>\s*<([0-9A-Fa-f]+)>", block):
            first = int(dest, 16)
            for i in range(min(int(high, 16) - int(low, 16) + 1, 256)):
                out.setdefault(int(low, 16) + i, "%0*X" % (len(dest), first + i))
    return out


def union_map(pdf, fonts):
    """One map of every font's entries, two-byte codes; where two fonts
    give a code text, the first (by resource name) keeps it. None when no
    font has a map."""
    merged = {}
    for font in fonts:
        if "/ToUnicode" in font:
            for code, dest in entries(font.ToUnicode.read_bytes()).items():
                merged.setdefault(code, dest)
    if not merged:
        return None
    lines = ["%d beginbfchar\n" % len(chunk) + "".join("<%04X> <%s>\n" % item for item in chunk) + "endbfchar\n"
             for chunk in (sorted(merged.items())[i:i + 100] for i in range(0, len(merged), 100))]
    body = ("/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
            "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
            "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
            "1 begincodespacerange <0000> <FFFF> endcodespacerange\n" + "".join(lines) +
            "endcmap CMapName currentdict /CMap defineresource pop end end\n")
    return pdf.make_stream(body.encode("latin-1"))


def main():
    pdf = pikepdf.open(sys.argv[1])
    page = pdf.pages[0]
    fonts = page.Resources.Font
    for i, extra_path in enumerate(sys.argv[3:]):
        extra = pikepdf.open(extra_path)
        other = extra.pages[0]
        content = other.Contents.read_bytes()
        for name, font in other.Resources.Font.items():
            new = "/X%d%s" % (i, name[1:])
            fonts[new] = pdf.copy_foreign(font)
            content = content.replace(name.encode() + b" ", new.encode() + b" ")
        page.contents_add(pdf.make_stream(b"q " + content + b" Q"), prepend=False)
    shared = union_map(pdf, [fonts[name] for name in sorted(fonts.keys())])
    cmap = pdf.make_stream(IDENTITY)
    cmap.Type = pikepdf.Name.CMap
    cmap.CMapName = pikepdf.Name("/Shared-Identity")
    cmap.CIDSystemInfo = pikepdf.Dictionary(Registry=pikepdf.String("Adobe"), Ordering=pikepdf.String("Identity"),
                                            Supplement=0)
    for name in fonts.keys():
        font = fonts[name]
        if shared is not None:
            font.ToUnicode = shared
        if font.get("/Subtype") == "/Type0" and font.get("/Encoding") == "/Identity-H":
            font.Encoding = cmap
    pdf.save(sys.argv[2])


main()
