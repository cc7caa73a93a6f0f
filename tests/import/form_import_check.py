#!/usr/bin/python3
"""Compares the interactive form of a PDF whose pages were imported with its
source: qpdf's acroform view gives the same fields (full name, type, value)
in the same order (an empty text or an unchecked box may be written
without a value), each widget with the same appearance state on the same
page; and each page renders like the source's with its widgets (pdftoppm at
40 dpi, mean difference at most 2 of 255). With --fields N the output's
field count must be N as well. With --flattened IMPORTED (the source
imported, not flattened) the output must hold no form at all (no fields for
qpdf, no AcroForm, no widget annotations for pikepdf), render like the
source, and draw what the imported form's widgets draw: as many pixels
(at least 70%), each within 3 pixels of theirs.

usage: form_import_check.py SOURCE OUTPUT [--fields N | --flattened IMPORTED]
Prints one line per difference; exit status 1 when there is any."""
import json
import subprocess
import sys


def acroform(path):
    out = subprocess.run(["qpdf", "--json", "--json-key=acroform", path], capture_output=True, check=False).stdout
    return json.loads(out)["acroform"]


def value(field):
    # An empty text and an unchecked box are written without /V: the same value.
    v = field.get("value")
    if v is None:
        return "/Off" if field.get("fieldtype") == "/Btn" else "u:"
    return str(v)


def fields(path):
    form = acroform(path)
    return [(f.get("fullname"), f.get("fieldtype"), value(f),
             str(f.get("annotation", {}).get("appearancestate")), f.get("pageposfrom1"))
            for f in form.get("fields", [])]


def render(path, page, hide_annotations=False):
    hide = ["-hide-annotations"] if hide_annotations else []
    out = subprocess.run(["pdftoppm", "-r", "40", "-f", str(page), "-l", str(page)] + hide + [path],
                         capture_output=True, check=True).stdout
    # PPM: "P6 w h 255" then the pixels.
    parts = out.split(maxsplit=4)
    return int(parts[1]), int(parts[2]), parts[4]


def pages(path):
    info = subprocess.run(["pdfinfo", path], capture_output=True, text=True, check=True).stdout
    for line in info.splitlines():
        if line.startswith("Pages:"):
            return int(line.split()[1])
    return 0


def mean_difference(a, b):
    return sum(abs(x - y) for x, y in zip(a, b)) / max(len(a), 1)


def ink(a, b, width):
    # The pixels where two renderings of a page differ by more than a shade.
    return {((i // 3) % width, (i // 3) // width) for i in range(0, len(a), 3)
            if max(abs(a[i + c] - b[i + c]) for c in range(3)) > 48}


def within(points, others, reach=3):
    # How many of points lie within reach pixels of one of others.
    near = {(x + dx, y + dy) for x, y in others for dx in range(-reach, reach + 1) for dy in range(-reach, reach + 1)}
    return sum(1 for p in points if p in near)


def widgets(path):
    import pikepdf
    with pikepdf.open(path) as pdf:
        count = sum(1 for page in pdf.pages for a in page.obj.get("/Annots", [])
                    if a.get("/Subtype") == "/Widget")
        return count, "/AcroForm" in pdf.Root


def flattened(source, output, imported):
    problems = []
    if fields(output):
        problems.append("fields left: %r" % fields(output))
    count, acroform = widgets(output)
    if count or acroform:
        problems.append("%d widgets left, AcroForm %s" % (count, acroform))
    for page in range(1, pages(source) + 1):
        ws, hs, a = render(source, page)
        wo, ho, b = render(output, page)
        wi, hi, form = render(imported, page)
        if not (ws, hs) == (wo, ho) == (wi, hi) or not len(a) == len(b) == len(form):
            problems.append("page %d: %dx%d, %dx%d, %dx%d" % (page, ws, hs, wo, ho, wi, hi))
            continue
        # What the widgets of the imported form draw over its page, and
        # what the flattened page draws over the same page.
        bare = render(imported, page, True)[2]
        shown, drawn = ink(form, bare, wi), ink(b, bare, wi)
        print("page %d: widgets draw %d pixels, flattened %d" % (page, len(shown), len(drawn)))
        if len(shown) < 20:
            problems.append("page %d: the imported form's widgets draw nothing" % page)
        elif len(drawn) < 0.7 * len(shown):
            problems.append("page %d: %d of the widgets' %d pixels drawn" % (page, len(drawn), len(shown)))
        if within(drawn, shown) < 0.9 * len(drawn) or within(shown, drawn) < 0.9 * len(shown):
            problems.append("page %d: the widgets are drawn elsewhere" % page)
        diff = mean_difference(a, b)
        if diff > 2:
            problems.append("page %d renders unlike the source: mean difference %.2f" % (page, diff))
    return problems


def main():
    source, output = sys.argv[1], sys.argv[2]
    if len(sys.argv) > 4 and sys.argv[3] == "--flattened":
        problems = flattened(source, output, sys.argv[4])
        for p in problems:
            print(p)
        return 1 if problems else 0
    expected_count = int(sys.argv[4]) if len(sys.argv) > 4 and sys.argv[3] == "--fields" else None
    problems = []
    want, got = fields(source), fields(output)
    if not want:
        problems.append("the source has no fields")
    # A page imported again gives its fields a widget of their own there:
    # the same field, listed once more on that page.
    if expected_count is not None and len(set(g[0] for g in got)) != expected_count:
        problems.append("%d fields, expected %d" % (len(set(g[0] for g in got)), expected_count))
    for i, w in enumerate(want):
        if i >= len(got):
            problems.append("missing field %r" % (w,))
        elif got[i] != w:
            problems.append("field %r became %r" % (w, got[i]))
    names = [(g[0], g[4]) for g in got]
    if len(set(names)) != len(names) and len(set(n for n, *_ in want)) == len(want):
        problems.append("a field twice on a page: %r" % names)
    for page in range(1, pages(source) + 1):
        ws, hs, a = render(source, page)
        wo, ho, b = render(output, page)
        if (ws, hs) != (wo, ho) or len(a) != len(b):
            problems.append("page %d: %dx%d against %dx%d" % (page, ws, hs, wo, ho))
            continue
        diff = sum(abs(x - y) for x, y in zip(a, b)) / max(len(a), 1)
        if diff > 2:
            problems.append("page %d renders differently: mean difference %.2f" % (page, diff))
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
