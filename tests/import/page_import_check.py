#!/usr/bin/python3
"""Compares a PDF whose pages were imported one by one onto new pages with
its source: per page the placed template holds the source page's content
(white space aside), the images (pdfimages -list) and the boxes (pdfinfo
-box) agree, and every page renders like the source's with the fonts of
both files taken away (a decrypted copy whose /Font keys are renamed), so
that pages are compared whether or not their fonts were imported.

usage: page_import_check.py SOURCE OUTPUT [SCRATCH]
A source or output with an empty user password may be encrypted.
Prints one line per difference; exit status 1 when there is any."""
import base64
import json
import os
import re
import subprocess
import sys

import numpy


def qpdf_json(path):
    out = subprocess.run(["qpdf", "--json", "--json-stream-data=inline", "--decode-level=generalized", path],
                         capture_output=True, check=False).stdout
    return json.loads(out)


def objects(doc):
    return doc["qpdf"][1]


def stream_data(objs, ref):
    entry = objs.get("obj:" + ref, {})
    stream = entry.get("stream")
    return base64.b64decode(stream.get("data", "")) if stream else b""


def value(objs, item):
    """A direct value, or the value of the object it refers to."""
    if isinstance(item, str) and re.fullmatch(r"\d+ \d+ R", item):
        entry = objs.get("obj:" + item, {})
        return entry.get("value", entry.get("stream", {}).get("dict"))
    return item


def squeeze(data):
    return re.sub(rb"\s+", b"", data)


def page_contents(doc):
    objs = objects(doc)
    return [b"".join(stream_data(objs, ref) + b"\n" for ref in page["contents"]) for page in doc["pages"]]


def placed_template(doc, index):
    """The content of the one template the output page draws."""
    objs = objects(doc)
    page = doc["pages"][index]
    page_dict = value(objs, page["object"])
    resources = value(objs, page_dict.get("/Resources", {})) or {}
    xobjects = value(objs, resources.get("/XObject", {})) or {}
    names = [name for name in xobjects if name.startswith("/TL")]
    if len(names) != 1:
        return None
    return stream_data(objs, xobjects[names[0]])


def tool_lines(args, skip):
    out = subprocess.run(args, capture_output=True, check=False, text=True, errors="replace").stdout
    return out.splitlines()[skip:]


def images(path):
    rows = []
    for line in tool_lines(["pdfimages", "-list", path], 2):
        cols = line.split()
        # page, type, width, height, color, comp, bpc, enc, interp; not the
        # object numbers, resolutions and sizes that placement changes.
        rows.append(cols[0:9])
    return rows


def boxes(path, pages):
    lines = tool_lines(["pdfinfo", "-box", "-f", "1", "-l", str(pages), path], 0)
    return [line for line in lines if re.match(r"Page\s+\d+ (MediaBox|CropBox|BleedBox|TrimBox|ArtBox|rot)", line)]


def without_fonts(path, copy):
    """A decrypted, uncompressed copy of path in which no /Font key or value
    is left: its text draws nothing. The name keeps its length, so the
    cross-reference offsets stay true."""
    subprocess.run(["qpdf", "--qdf", "--object-streams=disable", "--decrypt", path, copy], capture_output=True,
                   check=False)
    with open(copy, "rb") as f:
        data = f.read()
    with open(copy, "wb") as f:
        f.write(re.sub(rb"/Font(?=[\s/<>\[\]()%])", b"/Fxnt", data))
    return copy


def render_all(path, prefix):
    """Every page as (width, height, pixels), at most 500 pixels a side."""
    for old in os.listdir(os.path.dirname(prefix) or "."):
        if old.startswith(os.path.basename(prefix) + "-") and old.endswith(".ppm"):
            os.remove(os.path.join(os.path.dirname(prefix) or ".", old))
    subprocess.run(["pdftoppm", "-scale-to", "500", "-hide-annotations", path, prefix], capture_output=True,
                   check=False)
    folder, base = os.path.dirname(prefix) or ".", os.path.basename(prefix) + "-"
    files = sorted((f for f in os.listdir(folder) if f.startswith(base) and f.endswith(".ppm")),
                   key=lambda f: int(f[len(base):-4]))
    pages = []
    for name in files:
        with open(os.path.join(folder, name), "rb") as f:
            data = f.read()
        head = data.split(b"\n", 3)
        width, height = map(int, head[1].split())
        pages.append((width, height, head[3]))
    return pages


def compare_renderings(source, output, scratch, pages):
    """One line per page that draws differently, fonts taken away on both sides."""
    problems = []
    src = render_all(without_fonts(source, os.path.join(scratch, "import-src.qdf")),
                     os.path.join(scratch, "import-src"))
    out = render_all(without_fonts(output, os.path.join(scratch, "import-out.qdf")),
                     os.path.join(scratch, "import-out"))
    if len(src) != pages:
        problems.append("%d of the source's %d pages rendered" % (len(src), pages))
    if len(src) != len(out):
        problems.append("%d pages rendered, source %d" % (len(out), len(src)))
    for page, ((w1, h1, a), (w2, h2, b)) in enumerate(zip(src, out), start=1):
        if (w1, h1) != (w2, h2) or len(a) != len(b):
            problems.append("page %d: rendered size differs" % page)
            continue
        mean = numpy.abs(numpy.frombuffer(a, numpy.uint8).astype(numpy.int16) -
                         numpy.frombuffer(b, numpy.uint8)).mean() if a else 0.0
        if mean > 1.5:
            problems.append("page %d: renders %.2f apart on average" % (page, mean))
    return problems


def main():
    source, output = sys.argv[1], sys.argv[2]
    scratch = sys.argv[3] if len(sys.argv) > 3 else "/tmp"
    problems = []
    src, out = qpdf_json(source), qpdf_json(output)
    src_contents = page_contents(src)
    if len(out["pages"]) != len(src_contents):
        problems.append("page count %d, source %d" % (len(out["pages"]), len(src_contents)))
    for i, content in enumerate(src_contents[: len(out["pages"])]):
        placed = placed_template(out, i)
        if placed is None:
            problems.append("page %d: no single template placed" % (i + 1))
        elif squeeze(placed) != b"q" + squeeze(content) + b"Q":
            problems.append("page %d: template content differs from the page's" % (i + 1))
    if images(source) != images(output):
        problems.append("pdfimages -list differs")
    pages = len(src_contents)
    if boxes(source, pages) != boxes(output, pages):
        problems.append("pdfinfo -box differs")
    problems += compare_renderings(source, output, scratch, pages)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
