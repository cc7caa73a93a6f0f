#!/usr/bin/python3
"""A PDF/A-1b self-check of one file: what the conformance check promises,
read back independently of the engine. Not a validator: it looks at the
rules the check enforces. Prints one line per problem and exits 1 when
there is any; prints nothing and exits 0 otherwise."""
import re
import subprocess
import sys

import pikepdf

FORBIDDEN_ACTIONS = {"/JavaScript", "/Launch", "/Sound", "/Movie", "/ResetForm", "/ImportData", "/Hide", "/Trans"}
PROFILE_COMPONENTS = {b"GRAY": 1, b"RGB ": 3, b"CMYK": 4}


def walk_objects(pdf):
    for obj in pdf.objects:
        if isinstance(obj, (pikepdf.Dictionary, pikepdf.Stream)):
            yield obj


def dict_of(obj):
    return obj.stream_dict if isinstance(obj, pikepdf.Stream) else obj


def content_depth(instructions):
    """The deepest q nesting of a parsed content stream."""
    depth = deepest = 0
    for _, op in instructions:
        name = str(op)
        if name == "q":
            depth += 1
            deepest = max(deepest, depth)
        elif name == "Q":
            depth -= 1
    return deepest


def device_colours(instructions):
    used = set()
    for operands, op in instructions:
        name = str(op)
        if name in ("rg", "RG"):
            used.add(3)
        elif name in ("k", "K"):
            used.add(4)
    return used


def main(path):
    problems = []
    with open(path, "rb") as f:
        header = f.read(16)
    match = re.match(rb"%PDF-(\d)\.(\d)", header)
    if not match or (int(match.group(1)), int(match.group(2))) > (1, 4):
        problems.append("header %r is not PDF 1.4 or lower" % header[:9])
    pdf = pikepdf.open(path)
    if "/Encrypt" in pdf.trailer:
        problems.append("the file is encrypted")
    root = pdf.Root
    names = root.get("/Names")
    if names is not None and "/EmbeddedFiles" in names:
        problems.append("the file embeds files")
    if names is not None and "/JavaScript" in names:
        problems.append("the file carries document JavaScript")

    # Content: q depth and device colours, pages and forms alike.
    colours = set()
    for page in pdf.pages:
        instructions = pikepdf.parse_content_stream(page)
        colours |= device_colours(instructions)
        if content_depth(instructions) > 28:
            problems.append("page content nests more than 28 q")
    for obj in pdf.objects:
        if isinstance(obj, pikepdf.Stream) and obj.stream_dict.get("/Subtype") == "/Form":
            instructions = pikepdf.parse_content_stream(obj)
            colours |= device_colours(instructions)
            if content_depth(instructions) > 28:
                problems.append("a form nests more than 28 q")

    intents = root.get("/OutputIntents")
    pdfa = [i for i in (intents or []) if i.get("/S") == "/GTS_PDFA1"]
    if len(pdfa) != 1:
        problems.append("%d GTS_PDFA1 output intents" % len(pdfa))
    else:
        profile = pdfa[0].get("/DestOutputProfile")
        n = int(profile.get("/N", 0)) if profile is not None else 0
        kind = PROFILE_COMPONENTS.get(bytes(profile.read_bytes()[16:20])) if profile is not None else None
        if kind != n:
            problems.append("the intent's /N %d does not fit its profile" % n)
        for used in colours:
            if used != n:
                problems.append("device colours of %d components under an intent of %d" % (used, n))

    metadata = root.get("/Metadata")
    xmp = metadata.read_bytes().decode("utf-8", "replace") if metadata is not None else ""
    part = re.search(r"pdfaid:part(?:>|=\")\s*1", xmp)
    conformance = re.search(r"pdfaid:conformance(?:>|=\")\s*B", xmp)
    if not part or not conformance:
        problems.append("XMP does not state pdfaid part 1 conformance B")

    for obj in walk_objects(pdf):
        d = dict_of(obj)
        kind = d.get("/S")
        if kind is not None and str(kind) in FORBIDDEN_ACTIONS:
            problems.append("a %s action" % kind)
        if "/JS" in d:
            problems.append("a JavaScript entry")
        if "/SMask" in d and d.get("/SMask") != "/None":
            problems.append("a soft mask")
        group = d.get("/Group")
        if isinstance(group, pikepdf.Dictionary) and group.get("/S") == "/Transparency":
            problems.append("a transparency group")
        if d.get("/Type") == "/Annot" or "/Subtype" in d and "/Rect" in d:
            flags = int(d.get("/F", 0))
            if not flags & 4 or flags & (1 | 2 | 32):
                problems.append("annotation %s has flags %d" % (d.get("/Subtype"), flags))
            if "/CA" in d and float(d.CA) != 1.0:
                problems.append("annotation %s has /CA %s" % (d.get("/Subtype"), d.CA))

    fonts = subprocess.run(["pdffonts", path], capture_output=True, text=True, check=True).stdout.splitlines()
    for line in fonts[2:]:
        columns = line.split()
        # name type... encoding emb sub uni object ID: emb is the fifth from the end.
        if len(columns) >= 6 and columns[-5] != "yes":
            problems.append("font %s is not embedded" % columns[0])

    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
