#!/usr/bin/python3
"""Checks written PDF files beyond their syntax.

For each file given: qpdf --check passes without warnings, and among its
objects there is no cycle of form XObjects, patterns and soft-mask groups,
no radial shading with a negative radius, no all-zero dash array (in a
graphics state or a content stream), no page whose media box is narrower
or lower than one unit and no print range with a page below 1 or a first
page above its last. Prints one line per fault; exit status 1 if any.

Encrypted files are opened with the passwords the export sweep gives its
calls: the path beside them ("<stem>_given.pdf") or one of its hostile
strings.
"""
import base64
import concurrent.futures
import json
import re
import subprocess
import sys

DASH = re.compile(rb"\[([^\[\]]*)\]\s*[-+0-9.]+\s+d(?![A-Za-z0-9_])")


def resolve(objects, value):
    if isinstance(value, str) and value.endswith(" R"):
        entry = objects.get("obj:" + value, {})
        if "value" in entry:
            return entry["value"]
        if "stream" in entry:
            return entry["stream"]["dict"]
        return None
    return value


def dict_of(entry):
    if "value" in entry and isinstance(entry["value"], dict):
        return entry["value"]
    if "stream" in entry:
        return entry["stream"]["dict"]
    return None


def numbers(value):
    return [v for v in value if isinstance(v, (int, float))] if isinstance(value, list) else []


def is_zero_dash(array):
    values = numbers(array)
    return bool(values) and len(values) == len(array) and all(v == 0 for v in values)


def references(objects, d):
    """Objects of the form, pattern and soft-mask graph a dictionary uses."""
    out = []
    res = resolve(objects, d.get("/Resources"))
    if isinstance(res, dict):
        for key in ("/XObject", "/Pattern"):
            sub = resolve(objects, res.get(key))
            if isinstance(sub, dict):
                out += [v for v in sub.values() if isinstance(v, str) and v.endswith(" R")]
        states = resolve(objects, res.get("/ExtGState"))
        if isinstance(states, dict):
            for gs in states.values():
                gs = resolve(objects, gs)
                mask = resolve(objects, gs.get("/SMask")) if isinstance(gs, dict) else None
                if isinstance(mask, dict) and isinstance(mask.get("/G"), str):
                    out.append(mask["/G"])
    return out


def password_for(path):
    """The password that opens an encrypted file, None when none does."""
    stem = re.sub(r"_(memory|given)\.pdf$", "", path)
    for candidate in (stem + "_given.pdf", "", "/nonexistent-folder/sub/file", "x" * 70000, "%s%n%x"):
        run = subprocess.run(["qpdf", "--password=" + candidate, "--show-npages", path], capture_output=True)
        if run.returncode in (0, 3):
            return candidate
    return None


def check(path):
    faults = []
    pw = []
    run = subprocess.run(["qpdf", "--check", path], capture_output=True)
    if run.returncode == 2 and b"invalid password" in run.stderr:
        password = password_for(path)
        if password is None:
            return ["no password of the sweep opens it"]
        pw = ["--password=" + password]
        run = subprocess.run(["qpdf", "--check"] + pw + [path], capture_output=True)
    if run.returncode != 0:
        return ["qpdf --check exit %d: %s" % (run.returncode, (run.stdout + run.stderr)[-400:].decode(errors="replace"))]
    run = subprocess.run(["qpdf", "--json=2", "--json-stream-data=inline", "--decode-level=generalized"] + pw + [path],
                         capture_output=True)
    if run.returncode not in (0, 3):
        return ["qpdf --json failed"]
    objects = json.loads(run.stdout)["qpdf"][1]

    graph = {}
    content_refs = []
    for key, entry in objects.items():
        d = dict_of(entry)
        if not isinstance(d, dict):
            continue
        ref = key[4:] if key.startswith("obj:") else key
        if d.get("/Subtype") == "/Form" or "/PatternType" in d:
            graph[ref] = references(objects, d)
        if d.get("/ShadingType") == 3:
            coords = numbers(d.get("/Coords"))
            if len(coords) == 6 and (coords[2] < 0 or coords[5] < 0):
                faults.append("%s: negative radius %s" % (ref, coords))
        dash = d.get("/D")
        if d.get("/Type") == "/ExtGState" and isinstance(dash, list) and dash and is_zero_dash(dash[0]):
            faults.append("%s: all-zero dash array" % ref)
        if d.get("/Type") == "/Page":
            box, node = None, d
            for _ in range(64):
                if node is None or box is not None:
                    break
                box = resolve(objects, node.get("/MediaBox"))
                node = resolve(objects, node.get("/Parent"))
            box = numbers(box)
            if len(box) != 4 or abs(box[2] - box[0]) < 1 or abs(box[3] - box[1]) < 1:
                faults.append("%s: media box %s" % (ref, box))
        prefs = resolve(objects, d.get("/ViewerPreferences")) if d.get("/Type") == "/Catalog" else None
        if isinstance(prefs, dict):
            ranges = numbers(resolve(objects, prefs.get("/PrintPageRange")) or [])
            for first, last in zip(ranges[0::2], ranges[1::2]):
                if first < 1 or first > last:
                    faults.append("%s: print range %s-%s" % (ref, first, last))
        if d.get("/Type") == "/Page":
            contents = d.get("/Contents")
            content_refs += contents if isinstance(contents, list) else [contents]
        if "stream" in entry and (d.get("/Subtype") == "/Form" or "/PatternType" in d):
            content_refs.append(ref)

    for ref in content_refs:
        entry = objects.get("obj:%s" % ref, {}) if isinstance(ref, str) else {}
        data = entry.get("stream", {}).get("data")
        if isinstance(data, str):
            for m in DASH.finditer(base64.b64decode(data)):
                values = m.group(1).split()
                if values and all(re.fullmatch(rb"[-+]?0*\.?0*", v) for v in values):
                    faults.append("%s: all-zero dash in content" % ref)

    # Cycles among forms, patterns and soft-mask groups, walked without recursion.
    colour = {}
    for start in graph:
        if colour.get(start):
            continue
        stack = [(start, iter(graph[start]))]
        colour[start] = 1
        while stack:
            node, edges = stack[-1]
            nxt = next(edges, None)
            if nxt is None:
                colour[node] = 2
                stack.pop()
            elif nxt in graph and colour.get(nxt) == 1:
                faults.append("cycle through %s" % nxt)
            elif nxt in graph and not colour.get(nxt):
                colour[nxt] = 1
                stack.append((nxt, iter(graph[nxt])))
    return faults


def is_pdf(path):
    with open(path, "rb") as f:
        return f.read(5) == b"%PDF-"


def main(paths):
    paths = [p for p in paths if is_pdf(p)]
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(check, paths))
    bad = 0
    for path, faults in zip(paths, results):
        for fault in faults:
            print("%s: %s" % (path, fault))
            bad = 1
    return bad


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
