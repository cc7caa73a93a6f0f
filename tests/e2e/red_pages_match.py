#!/usr/bin/python3
"""Compares the red of two PDFs page by page:

  red_pages_match.py A.pdf B.pdf DPI

Both are drawn by pdftoppm at DPI; a pixel is red when R > 160 and G and B
are under 100. For each page it prints the share of A's red pixels more
than 2 pixels from any of B's, and the other way round, and exits 1 when
the page counts differ or a share passes 2 %.
"""

import os
import subprocess
import sys
import tempfile


def red_rows(ppm):
    """The rows of a binary PPM as integers, bit x set for a red pixel."""
    with open(ppm, "rb") as f:
        data = f.read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at) + 1
            continue
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    width, height = int(fields[1]), int(fields[2])
    pixels = data[at + 1:]
    rows = []
    for y in range(height):
        row = pixels[3 * width * y:3 * width * (y + 1)]
        bits = 0
        for x in range(width):
            r, g, b = row[3 * x], row[3 * x + 1], row[3 * x + 2]
            if r > 160 and g < 100 and b < 100:
                bits |= 1 << x
        rows.append(bits)
    return rows


def grown(rows, reach):
    """The red grown by reach pixels every way (a square around each)."""
    wide = []
    for bits in rows:
        w = bits
        for d in range(1, reach + 1):
            w |= bits << d | bits >> d
        wide.append(w)
    out = []
    for y in range(len(rows)):
        w = 0
        for v in range(max(0, y - reach), min(len(rows), y + reach + 1)):
            w |= wide[v]
        out.append(w)
    return out


def far_share(a, b):
    near = grown(b, 2)
    total = sum(bin(r).count("1") for r in a)
    far = sum(bin(r & ~n).count("1") for r, n in zip(a, near))
    return far / total if total else 0.0, total


def pages(pdf, dpi, folder, stem):
    subprocess.run(["pdftoppm", "-r", str(dpi), pdf, os.path.join(folder, stem)], check=True)
    return sorted(os.path.join(folder, n) for n in os.listdir(folder) if n.startswith(stem + "-"))


def main():
    a_pdf, b_pdf, dpi = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with tempfile.TemporaryDirectory() as folder:
        a_pages, b_pages = pages(a_pdf, dpi, folder, "a"), pages(b_pdf, dpi, folder, "b")
        if len(a_pages) != len(b_pages):
            print("pages: %d and %d" % (len(a_pages), len(b_pages)))
            return 1
        worst = 0.0
        for n, (a_ppm, b_ppm) in enumerate(zip(a_pages, b_pages), 1):
            a, b = red_rows(a_ppm), red_rows(b_ppm)
            ab, a_red = far_share(a, b)
            ba, b_red = far_share(b, a)
            print("page %d: red %d and %d, far %.4f and %.4f" % (n, a_red, b_red, ab, ba))
            worst = max(worst, ab, ba)
            if a_red == 0 or b_red == 0:
                worst = 1.0
        return 0 if worst <= 0.02 else 1


if __name__ == "__main__":
    sys.exit(main())
