#!/usr/bin/python3
"""Compares a page written after the conformance check with the page it was
imported from: usage SOURCE PAGE OUTPUT SCRATCH. The output's fonts are all
embedded, its text and rendering are the source's, every TrueType program
has one cmap subtable, and every Type 1 or CFF subset lists exactly its
glyphs but .notdef in /CharSet. Prints one line per problem and exits 1
when there is any."""
import io
import re
import subprocess
import sys

import pikepdf

try:
    from fontTools.cffLib import CFFFontSet
    from fontTools.ttLib import TTFont
except ImportError:  # the checks that read programs are skipped
    TTFont = CFFFontSet = None


def run(*args):
    return subprocess.run(args, capture_output=True, check=False)


def words(path, page):
    out = run("pdftotext", "-f", str(page), "-l", str(page), path, "-").stdout.decode("utf-8", "replace")
    return out.split()


def gray(path, page, stem):
    run("pdftoppm", "-f", str(page), "-l", str(page), "-r", "50", "-gray", "-singlefile", path, stem)
    with open(stem + ".pgm", "rb") as f:
        data = f.read()
    # P5 header: magic, width, height, maximum, then the samples.
    fields = data.split(maxsplit=4)
    return int(fields[1]), int(fields[2]), fields[4]


def cmap_subtables(program):
    """The (platform, encoding) records of a TrueType program's cmap."""
    if TTFont is not None:
        return [(t.platformID, t.platEncID) for t in TTFont(io.BytesIO(program))["cmap"].tables]
    count = int.from_bytes(program[4:6], "big")
    for i in range(count):
        record = program[12 + 16 * i:28 + 16 * i]
        if record[:4] == b"cmap":
            at = int.from_bytes(record[8:12], "big")
            n = int.from_bytes(program[at + 2:at + 4], "big")
            return [(int.from_bytes(program[at + 4 + 8 * k:at + 6 + 8 * k], "big"),
                     int.from_bytes(program[at + 6 + 8 * k:at + 8 + 8 * k], "big")) for k in range(n)]
    return []


def width_problems(font, program, problems):
    """/Widths against the advances of the glyphs the codes select."""
    if TTFont is None:
        return
    tt = TTFont(io.BytesIO(program))
    table = tt["cmap"].tables[0]
    scale = 1000 / tt["head"].unitsPerEm
    first = int(font.get("/FirstChar", 0))
    for i, width in enumerate(font.get("/Widths", [])):
        code = first + i
        if (table.platformID, table.platEncID) == (3, 0):
            glyph = table.cmap.get(0xF000 + code)
        elif table.platformID == 1:
            glyph = table.cmap.get(code)
        else:
            glyph = table.cmap.get(ord(bytes([code]).decode("cp1252", "replace")))
        if glyph is None or float(width) == 0:
            continue
        advance = tt["hmtx"][glyph][0] * scale
        if abs(advance - float(width)) > max(1, scale):
            problems.append(f"{font.BaseFont}: code {code} is {float(width)} wide, its glyph {advance:.1f}")


def type1_glyphs(program):
    """The glyph names of a Type 1 program's /CharStrings dictionary."""
    length1 = int(program.stream_dict.Length1)
    data = program.read_bytes()
    encrypted = data[length1:length1 + int(program.stream_dict.Length2)]
    r, plain = 55665, bytearray()
    for c in encrypted:
        plain.append(c ^ (r >> 8))
        r = ((c + r) * 52845 + 22719) & 0xFFFF
    text = bytes(plain[4:])
    at = text.find(b"/CharStrings")
    at = text.find(b"begin", at) + 5
    entry = re.compile(rb"\s*/([^\s/\[\]{}()<>]+)\s+(\d+)\s+(?:RD|-\|)\s")
    names = set()
    while True:
        m = entry.match(text, at)
        if m is None:
            break
        names.add(m.group(1).decode("latin-1"))
        at = m.end() + int(m.group(2))
        m = re.compile(rb"\s*(?:ND|\|-|noaccess def)").match(text, at)
        if m is None:
            break
        at = m.end()
    return names


def charset_problems(font, problems):
    descriptor = font.get("/FontDescriptor")
    if descriptor is None:
        return
    name = str(font.get("/BaseFont", ""))[1:]
    if len(name) < 8 or name[6] != "+":
        return
    if "/FontFile" in descriptor:
        glyphs = type1_glyphs(descriptor.FontFile)
    elif "/FontFile3" in descriptor and CFFFontSet is not None:
        cff = CFFFontSet()
        cff.decompile(io.BytesIO(descriptor.FontFile3.read_bytes()), None)
        glyphs = set(cff[cff.fontNames[0]].charset)
    else:
        return
    glyphs.discard(".notdef")
    if "/CharSet" not in descriptor:
        problems.append(f"{name}: no /CharSet")
        return
    listed = set(n for n in str(descriptor.CharSet).split("/") if n)
    if listed != glyphs:
        problems.append(f"{name}: /CharSet {sorted(listed ^ glyphs)} differ from the program")


def main():
    source, page, output, scratch = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    problems = []
    check = run("qpdf", "--check", output)
    if check.returncode != 0:
        problems.append("qpdf --check: " + check.stdout.decode() + check.stderr.decode())
    listed = run("pdffonts", output).stdout.decode().splitlines()[2:]
    for line in listed:
        if line.split()[-5] != "yes":
            problems.append("not embedded: " + line)
    if not listed:
        problems.append("no fonts listed")
    if words(output, 1) != words(source, page):
        problems.append(f"text differs: {' '.join(words(output, 1))[:300]!r}")
    w0, h0, before = gray(source, page, scratch + "-before")
    w1, h1, after = gray(output, 1, scratch + "-after")
    if (w0, h0) != (w1, h1):
        problems.append(f"page size {w1}x{h1}, was {w0}x{h0}")
    else:
        mean = sum(abs(a - b) for a, b in zip(before, after)) / len(before)
        if mean > 1.0:
            problems.append(f"rendering differs, mean {mean:.2f}")
    pdf = pikepdf.open(output)
    # Imported pages draw through form XObjects: every font of the file.
    fonts = [o for o in pdf.objects if isinstance(o, pikepdf.Dictionary) and o.get("/Type") == "/Font"]
    for font in fonts:
        descriptor = font.get("/FontDescriptor")
        if font.get("/Subtype") == "/TrueType" and descriptor is not None and "/FontFile2" in descriptor:
            program = descriptor.FontFile2.read_bytes()
            tables = cmap_subtables(program)
            if len(tables) != 1:
                problems.append(f"{font.BaseFont}: cmap subtables {tables}")
            else:
                width_problems(font, program, problems)
        elif font.get("/Subtype") == "/Type1":
            charset_problems(font, problems)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
