#!/usr/bin/python3
"""Prints one line per widget of a file: 'widget NAME ap=STATES da=OPS', STATES
the keys of its /AP /N (or 'stream'), OPS the operators its /DA parses into
(inherited from a parent when the widget has none), or 'none', then
'shows=' the /N states (N for a single stream) whose content shows text."""
import sys

import pikepdf

pdf = pikepdf.open(sys.argv[1])


def name_of(field):
    parts = []
    while field is not None:
        if "/T" in field:
            parts.insert(0, str(field.T))
        field = field.get("/Parent")
    return ".".join(parts)


def inherited(field, key):
    while field is not None:
        if key in field:
            return field[key]
        field = field.get("/Parent")
    return None


def showing(stream):
    return any(str(op) in ("Tj", "TJ") for _, op in pikepdf.parse_content_stream(stream))


for page in pdf.pages:
    for annot in page.get("/Annots", []):
        if annot.get("/Subtype") != "/Widget":
            continue
        normal = annot.get("/AP", {}).get("/N")
        shows = []
        if normal is None:
            states = "none"
        elif isinstance(normal, pikepdf.Stream):
            states = "stream"
            shows = ["N"] if showing(normal) else []
        else:
            states = ",".join(sorted(str(k)[1:] for k in normal.keys()))
            shows = sorted(str(k)[1:] for k in normal.keys() if showing(normal[k]))
        da = inherited(annot, "/DA")
        if da is None:
            ops = "none"
        else:
            ops = ",".join(str(op) for _, op in pikepdf.parse_content_stream(pikepdf.Stream(pdf, bytes(da))))
        print("widget %s ap=%s da=%s shows=%s" % (name_of(annot), states, ops, ",".join(shows)))
