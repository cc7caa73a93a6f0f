#!/usr/bin/python3
"""Prints the widget and field keys pikepdf reads of a file's form, one line
per field object: its full name, then KEY=VALUE for each key present of
/F /Ff /H /BS /MK /TU /TM /MaxLen /Q /OC /PMD, values in PDF syntax (an
indirect dictionary as its /Type, numbers without trailing zeros). Then the
AcroForm's /XFA as 'xfa NAME=DATA' per packet, and what qpdf reads of each
widget as 'qpdf FULLNAME fieldflags annotationflags'."""
import json
import subprocess
import sys

import pikepdf

KEYS = ["/F", "/Ff", "/H", "/BS", "/MK", "/TU", "/TM", "/MaxLen", "/Q", "/OC", "/PMD"]


def show(obj, top=True):
    if isinstance(obj, pikepdf.Dictionary) and obj.is_indirect and not top:
        return "ref:" + str(obj.get("/Type", "-"))
    if isinstance(obj, pikepdf.Dictionary):
        return "<<" + "".join(k + " " + show(v, False) for k, v in sorted(obj.items())) + ">>"
    if isinstance(obj, pikepdf.Array):
        return "[" + " ".join(show(v, False) for v in obj) + "]"
    if isinstance(obj, pikepdf.Name):
        return str(obj)
    if isinstance(obj, pikepdf.String):
        return "(" + str(obj) + ")"
    if isinstance(obj, bool):
        return "true" if obj else "false"
    try:
        value = float(obj)
        return ("%.4f" % value).rstrip("0").rstrip(".")
    except (TypeError, ValueError):
        return str(obj)


def full_name(field):
    parts = []
    seen = 0
    while field is not None and seen < 50:
        if "/T" in field:
            parts.append(str(field.T))
        field = field.get("/Parent")
        seen += 1
    return ".".join(reversed(parts)) or "?"


pdf = pikepdf.open(sys.argv[1])
lines = []
for obj in pdf.objects:
    if not isinstance(obj, pikepdf.Dictionary):
        continue
    if obj.get("/Subtype") != "/Widget" and "/FT" not in obj and "/Kids" not in obj:
        continue
    if "/Kids" in obj and "/T" not in obj and "/FT" not in obj:
        continue  # a page tree node
    if obj.get("/Type") == "/Pages":
        continue
    entries = ["%s=%s" % (k[1:], show(obj[k], k not in ("/OC", "/PMD"))) for k in KEYS if k in obj]
    lines.append("%s %s" % (full_name(obj), " ".join(entries)))
for line in sorted(lines):
    print(line.rstrip())
form = pdf.Root.get("/AcroForm")
xfa = form.get("/XFA") if form is not None else None
if isinstance(xfa, pikepdf.Stream):
    print("xfa -=%s" % xfa.read_bytes().decode("latin-1"))
elif xfa is not None:
    for i in range(0, len(xfa), 2):
        print("xfa %s=%s" % (str(xfa[i]), xfa[i + 1].read_bytes().decode("latin-1")))
report = json.loads(subprocess.run(["qpdf", "--json", "--json-key=acroform", sys.argv[1]],
                                    capture_output=True, check=True).stdout)
for field in report["acroform"]["fields"]:
    print("qpdf %s %d %d" % (field["fullname"], field["fieldflags"], field["annotation"]["annotationflags"]))
