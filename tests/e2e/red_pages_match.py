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

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from compare_fallback import read_pnm  # noqa: E402


def red(ppm):
    """The page's red pixels as a boolean array."""
    p = read_pnm(ppm).astype(np.int32)
    return (p[:, :, 0] > 160) & (p[:, :, 1] < 100) & (p[:, :, 2] < 100)


def grown(mask, reach):
    """The red grown by reach pixels every way (a square around each)."""
    h, w = mask.shape
    padded = np.pad(mask, reach)
    out = np.zeros_like(mask)
    for dy in range(2 * reach + 1):
        for dx in range(2 * reach + 1):
            out |= padded[dy:dy + h, dx:dx + w]
    return out


def far_share(a, b):
    """The share of a's red pixels more than 2 pixels from any of b's, and a's red count."""
    h, w = max(a.shape[0], b.shape[0]), max(a.shape[1], b.shape[1])
    b = np.pad(b, ((0, h - b.shape[0]), (0, w - b.shape[1])))
    a = np.pad(a, ((0, h - a.shape[0]), (0, w - a.shape[1])))
    total = int(a.sum())
    far = int((a & ~grown(b, 2)).sum())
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
            a, b = red(a_ppm), red(b_ppm)
            ab, a_red = far_share(a, b)
            ba, b_red = far_share(b, a)
            print("page %d: red %d and %d, far %.4f and %.4f" % (n, a_red, b_red, ab, ba))
            worst = max(worst, ab, ba)
            if a_red == 0 or b_red == 0:
                worst = 1.0
        return 0 if worst <= 0.02 else 1


if __name__ == "__main__":
    sys.exit(main())
