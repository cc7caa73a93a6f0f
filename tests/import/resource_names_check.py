#!/usr/bin/python3
"""Names a written page's content uses without a resource behind them.

usage: resource_names_check.py FILE
For every page, and every form and tiling pattern it reaches, each Do, cs,
CS, sh, gs, scn, SCN and Tf whose name operand the content's resources (a
form's own, else those it is drawn with) do not hold is printed as
"page N: /Name op". Device and /Pattern spaces need no resource. Prints
nothing for a sound file."""
import sys

import pikepdf

KINDS = {"Do": ["/XObject"], "cs": ["/ColorSpace"], "CS": ["/ColorSpace"], "sh": ["/Shading"],
         "gs": ["/ExtGState"], "scn": ["/Pattern", "/Shading"], "SCN": ["/Pattern", "/Shading"], "Tf": ["/Font"]}
DEVICE = {"/DeviceGray", "/DeviceRGB", "/DeviceCMYK", "/Pattern"}


def walk(owner, resources, label, seen, out):
    if owner.objgen in seen:
        return
    seen.add(owner.objgen)
    for operands, operator in pikepdf.parse_content_stream(owner):
        op = str(operator)
        named = operands[0] if op == "Tf" and operands else operands[-1] if operands else None
        if op not in KINDS or not isinstance(named, pikepdf.Name):
            continue
        name = str(named)
        if op in ("cs", "CS") and name in DEVICE:
            continue
        found = None
        for kind in KINDS[op]:
            group = resources.get(kind) if resources is not None else None
            if group is not None and name in group:
                found = group[name]
        if found is None:
            out.append("%s: %s %s" % (label, name, op))
            continue
        if op == "Do" and found.get("/Subtype") == "/Form" or op in ("scn", "SCN") and found.get("/PatternType") == 1:
            own = found.get("/Resources")
            walk(found, own if own is not None else resources, label, seen, out)


def main():
    out = []
    with pikepdf.open(sys.argv[1]) as pdf:
        for number, page in enumerate(pdf.pages, 1):
            walk(page.obj, page.obj.get("/Resources"), "page %d" % number, set(), out)
    print("\n".join(out))


if __name__ == "__main__":
    main()
