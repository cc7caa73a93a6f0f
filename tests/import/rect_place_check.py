"""Prints, for each annotation of a page, the word it sits beside: the
word whose line holds the middle of its /Rect and that ends at most 100
points left of it (or that it covers), as pdftotext -bbox places the
words; "alone" when there is none.

usage: rect_place_check.py PDF PAGE"""
import re
import subprocess
import sys

import pikepdf

path, page = sys.argv[1], int(sys.argv[2])
html = subprocess.run(["pdftotext", "-bbox", "-f", str(page), "-l", str(page), path, "-"],
                      capture_output=True, text=True, check=True).stdout
words = [(float(a), float(b), float(c), float(d), w) for a, b, c, d, w in re.findall(
    r'<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">([^<]*)</word>', html)]
pdf = pikepdf.open(path)
p = pdf.pages[page - 1]
box = [float(v) for v in p.obj.get('/CropBox', p.obj.MediaBox)]
for a in p.obj.get('/Annots', []):
    x0, y0, x1, y1 = [float(v) for v in a.Rect]
    left, right = min(x0, x1) - box[0], max(x0, x1) - box[0]
    middle = box[3] - (y0 + y1) / 2  # from the top, as pdftotext counts
    beside = [w for w in words if w[1] - 1 <= middle <= w[3] + 1 and w[2] - 2 <= right and left - w[2] <= 100]
    beside.sort(key=lambda w: abs(left - w[2]))
    print(str(a.Subtype).lstrip('/'), beside[0][4] if beside else 'alone')
