#!/usr/bin/python3
"""Compares a PDF whose pages were imported one by one onto new pages with
its source: per page the placed template holds the source page's content
(white space aside), the images (pdfimages -list) and the boxes (pdfinfo
-box) agree, and pages without text render like the source.

usage: page_import_check.py SOURCE OUTPUT [SCRATCH]
Prints one line per difference; exit status 1 when there is any."""
import base64
import json
import os
import re
import subprocess
import sys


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


def has_text(path, page):
    out = subprocess.run(["pdffonts", "-f", str(page), "-l", str(page), path], capture_output=True, text=True,
                         check=False).stdout
    return len(out.splitlines()) > 2


def render(path, page, prefix):
    subprocess.run(["pdftoppm", "-f", str(page), "-l", str(page), "-singlefile", "-scale-to", "500",
                    "-hide-annotations", path, prefix], check=True)
    with open(prefix + ".ppm", "rb") as f:
        data = f.read()
    head = data.split(b"\n", 3)
    width, height = map(int, head[1].split())
    return width, height, head[3]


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
    for page in range(1, pages + 1):
        if has_text(source, page):
            continue
        w1, h1, a = render(source, page, os.path.join(scratch, "import-src"))
        w2, h2, b = render(output, page, os.path.join(scratch, "import-out"))
        if (w1, h1) != (w2, h2) or len(a) != len(b):
            problems.append("page %d: rendered size differs" % page)
            continue
        mean = sum(abs(x - y) for x, y in zip(a, b)) / max(1, len(a))
        if mean > 1.5:
            problems.append("page %d: renders %.2f apart on average" % (page, mean))
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
