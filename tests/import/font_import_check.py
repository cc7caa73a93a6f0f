#!/usr/bin/python3
"""Checks that the fonts of pages imported one by one onto new pages came
along: pdffonts lists the same fonts (name, type, encoding, embedded, subset,
ToUnicode), each imported font once (equal ones may become one); pdftotext
gives the source's text;
every page renders like its source (mean grey difference at most 2 of 255
at a low resolution).

With LISTED, a file of the fonts pdfEnumDocFonts passed (base name,
embedded, flags, IsStdFont of fntGetFont, one tab-separated line each), also
checks that it names each non-Type 3 font of the source once, with the
source's descriptor flags, and the standard 14 without programs as such
(with the flags of the engine's standard fonts).

usage: font_import_check.py SOURCE OUTPUT SCRATCH [LISTED]
Prints one line per difference; exit status 1 when there is any."""
import json
import os
import subprocess
import sys


def run(args):
    return subprocess.run(args, capture_output=True, check=False).stdout


def font_rows(path):
    """(name, type, encoding, emb, sub, uni) per font object."""
    rows = []
    for line in run(["pdffonts", path]).decode("utf-8", "replace").splitlines()[2:]:
        parts = line.split()
        if len(parts) < 7:
            continue
        # The name is the first field; type and encoding may hold blanks:
        # the last five fields are emb, sub, uni, object number, generation.
        emb, sub, uni = parts[-5:-2]
        middle = " ".join(parts[1:-5])
        rows.append((parts[0], middle, emb, sub, uni, parts[-2]))
    return rows


def page_count(path):
    for line in run(["pdfinfo", path]).decode().splitlines():
        if line.startswith("Pages:"):
            return int(line.split()[1])
    return 0


def grey_pixels(path, page, scratch, tag):
    prefix = os.path.join(scratch, tag)
    subprocess.run(["pdftoppm", "-hide-annotations", "-gray", "-r", "36", "-f", str(page), "-l", str(page),
                    "-singlefile", path, prefix], check=False)
    with open(prefix + ".pgm", "rb") as f:
        data = f.read()
    # P5 header: magic, width, height, maximum, then the bytes.
    fields = data.split(maxsplit=4)
    width, height = int(fields[1]), int(fields[2])
    return width, height, fields[4][-width * height:]


STANDARD = {"Courier", "Courier-Bold", "Courier-BoldOblique", "Courier-Oblique", "Helvetica", "Helvetica-Bold",
            "Helvetica-BoldOblique", "Helvetica-Oblique", "Times-Roman", "Times-Bold", "Times-BoldItalic",
            "Times-Italic", "Symbol", "ZapfDingbats"}


def source_flags(path, number):
    """The descriptor flags of font object number, 0x40 added for a slant."""
    doc = json.loads(run(["qpdf", "--json", path]))
    objs = doc["qpdf"][1]

    def value(item):
        if isinstance(item, str) and item.endswith(" R"):
            entry = objs.get("obj:" + item, {})
            return entry.get("value", entry.get("stream", {}).get("dict"))
        return item

    font = value("%s 0 R" % number) or {}
    if "/DescendantFonts" in font:
        font = value(value(font["/DescendantFonts"])[0]) or {}
    descriptor = value(font.get("/FontDescriptor")) or {}
    flags = int(value(descriptor.get("/Flags", 0)) or 0)
    if float(value(descriptor.get("/ItalicAngle", 0)) or 0) != 0:
        flags |= 0x40
    return flags


def check_listed(source, rows, listed, problems):
    expected = []
    for name, kind, emb, _sub, _uni, number in rows:
        if kind.startswith("Type 3"):
            continue
        flags = source_flags(source, number)
        std = 1 if emb == "no" and kind.startswith("Type 1") and name in STANDARD else 0
        expected.append((name, 1 if emb == "yes" else 0, flags, std))
    got = []
    with open(listed) as f:
        for line in f:
            name, emb, flags, std = line.rstrip("\n").split("\t")
            got.append((name, int(emb), int(flags), int(std)))
    # The standard 14 without programs become the engine's own standard
    # fonts, whose flags are their own; equal ones are one font.
    def key(entry):
        return entry[:2] + (None,) + entry[3:] if entry[3] == 1 else entry
    got = [key(e) for e in got]
    expected = [key(e) for e in expected]
    if set(got) != set(expected) or len(got) > len(expected):
        problems.append("pdfEnumDocFonts: only listed %s, only in source %s" %
                        (sorted(set(got) - set(expected), key=str), sorted(set(expected) - set(got), key=str)))


def main():
    source, output, scratch = sys.argv[1:4]
    problems = []
    src_rows = font_rows(source)
    src_fonts = {row[:5] for row in src_rows}
    out_rows = font_rows(output)
    # Equal fonts of the source may become one.
    if len(out_rows) > len(src_rows):
        problems.append("%d font objects, the source has %d" % (len(out_rows), len(src_rows)))
    out_fonts = [row[:5] for row in out_rows]
    if set(out_fonts) != src_fonts:
        problems.append("fonts differ: only in source %s, only in output %s" %
                        (sorted(src_fonts - set(out_fonts)), sorted(set(out_fonts) - src_fonts)))
    if len(sys.argv) > 4:
        check_listed(source, src_rows, sys.argv[4], problems)
    src_text = run(["pdftotext", "-layout", source, "-"])
    out_text = run(["pdftotext", "-layout", output, "-"])
    if src_text.split() != out_text.split():
        problems.append("text differs")
    pages = page_count(source)
    if page_count(output) != pages:
        problems.append("page counts differ")
    for page in range(1, pages + 1):
        w1, h1, a = grey_pixels(source, page, scratch, "font-src")
        w2, h2, b = grey_pixels(output, page, scratch, "font-out")
        if (w1, h1) != (w2, h2):
            problems.append("page %d: sizes differ" % page)
            continue
        mean = sum(abs(x - y) for x, y in zip(a, b)) / max(1, len(a))
        if mean > 2.0:
            problems.append("page %d: mean difference %.2f" % (page, mean))
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
