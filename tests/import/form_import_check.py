#!/usr/bin/python3
"""Compares the interactive form of a PDF whose pages were imported with its
source: qpdf's acroform view gives the same fields (full name, type, value)
in the same order (an empty text or an unchecked box may be written
without a value), each widget with the same appearance state on the same
page; and each page renders like the source's with its widgets (pdftoppm at
40 dpi, mean difference at most 2 of 255). With --fields N the output's
field count must be N as well.

usage: form_import_check.py SOURCE OUTPUT [--fields N]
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


def render(path, page):
    out = subprocess.run(["pdftoppm", "-r", "40", "-f", str(page), "-l", str(page), path],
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


def main():
    source, output = sys.argv[1], sys.argv[2]
    expected_count = int(sys.argv[4]) if len(sys.argv) > 4 and sys.argv[3] == "--fields" else None
    problems = []
    want, got = fields(source), fields(output)
    if not want:
        problems.append("the source has no fields")
    if expected_count is not None and len(got) != expected_count:
        problems.append("%d fields, expected %d" % (len(got), expected_count))
    for i, w in enumerate(want):
        if i >= len(got):
            problems.append("missing field %r" % (w,))
        elif got[i] != w:
            problems.append("field %r became %r" % (w, got[i]))
    names = [g[0] for g in got]
    if len(set(names)) != len(names) and len(set(n for n, *_ in want)) == len(want):
        problems.append("a field twice: %r" % names)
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
