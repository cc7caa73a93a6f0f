"""Reads the annotations of a written PDF back with pikepdf.

  annot_check.py FILE   one line per annotation of each page's /Annots:
                        page, position in /Annots, subtype, rectangle and
                        the keys that tell the kinds apart; /DA as the
                        operators it parses into, 3D artwork and views, and
                        the structure element a /StructParent leads to
"""
import hashlib
import re
import sys

import pikepdf


def unparse(value):
    """The value's syntax without spaces, except that numbers next to each
    other keep a comma between them: [1 0 0 2] is [1,0,0,2], not [10 0 2]."""
    if isinstance(value, pikepdf.Object):
        text = value.unparse().decode("latin-1")
        text = re.sub(r"(?<=[0-9.])\s+(?=[-+.0-9])", ",", text)
        return re.sub(r"\s+", "", text)
    return str(value)


def num(value):
    return "%g" % round(float(value), 2)


def view_keys(view):
    """A 3D view: its name and which of matrix, background and projection it has."""
    keys = [k[1:] for k in ("/C2W", "/BG", "/P") if k in view]
    return str(view.get("/XN", "-")) + ":" + "+".join(keys)


def struct_of(annot, pdf):
    """S of the element /StructParent leads to, and whether its OBJR names annot."""
    nums = pdf.Root.StructTreeRoot.ParentTree.Nums
    key = int(annot.StructParent)
    for i in range(0, len(nums), 2):
        if int(nums[i]) == key:
            element = nums[i + 1]
            kids = element.K if isinstance(element.K, pikepdf.Array) else [element.K]
            named = any(isinstance(k, pikepdf.Dictionary) and k.get("/Type") == "/OBJR" and
                        k.Obj.objgen == annot.objgen for k in kids)
            return str(element.S)[1:] + ("+OBJR" if named else "-noOBJR")
    return "missing"


def describe(annot, pages, positions, pdf=None):
    parts = ["Subtype=" + str(annot.get("/Subtype", "-"))]
    parts.append("Rect=" + ",".join(num(v) for v in annot.Rect))
    for key in ("/F", "/Open", "/Q", "/Sy"):
        if key in annot:
            parts.append(key[1:] + "=" + str(annot[key]))
    if "/Name" in annot:
        parts.append("Name=" + annot.Name.unparse().decode("latin-1"))
    for key in ("/Popup", "/Parent", "/IRT", "/P"):
        if key in annot:
            target = annot[key]
            if key == "/P":
                parts.append("P=page%d" % pages.get(target.objgen, 0))
            else:
                parts.append(key[1:] + "=" + positions.get(target.objgen, "?"))
    for key in ("/C", "/IC"):
        if key in annot:
            parts.append(key[1:] + "=" + ",".join(num(v) for v in annot[key]))
    if "/QuadPoints" in annot:
        parts.append("QuadPoints=" + ",".join(num(v) for v in annot.QuadPoints))
    if "/AP" in annot:
        parts.append("AP=" + ("stream" if isinstance(annot.AP.N, pikepdf.Stream) else "other"))
    if "/Dest" in annot:
        dest = annot.Dest
        if isinstance(dest, pikepdf.Array):
            first = dest[0]
            where = "page%d" % pages.get(first.objgen, 0) if isinstance(first, pikepdf.Dictionary) else str(first)
            parts.append("Dest=" + where + "," + ",".join(str(v) for v in list(dest)[1:]))
        else:
            parts.append("Dest=(" + str(dest) + ")")
    if "/A" in annot:
        action = annot.A
        text = "S=" + str(action.get("/S"))
        if "/URI" in action:
            text += ",URI=" + str(action.URI)
        if "/F" in action:
            text += ",F=" + str(action.F.get("/F", action.F))
        if "/D" in action:
            d = action.D
            text += ",D=page%d" % pages.get(d[0].objgen, 0)
        if "/Next" in action:
            text += ",Next=" + str(action.Next.get("/S"))
        parts.append("A=" + text)
    if "/AA" in annot:
        for key in sorted(annot.AA.keys()):
            parts.append("AA" + key[1:] + "=S=" + str(annot.AA[key].get("/S")))
    if "/FS" in annot:
        spec = annot.FS
        stream = spec.EF.F
        text = "FS=" + str(spec.get("/F", "-")) + "," + hashlib.md5(stream.read_bytes()).hexdigest()
        if "/Params" in stream and "/CheckSum" in stream.Params:
            text += "," + bytes(stream.Params.CheckSum).hex()
        parts.append(text)
    if "/DA" in annot:
        ops = pikepdf.parse_content_stream(pikepdf.Stream(pdf, bytes(annot.DA)))
        parts.append("DA=" + ",".join(str(op) for _, op in ops))
    if "/3DD" in annot:
        artwork = annot["/3DD"]
        if not isinstance(artwork, pikepdf.Stream):
            # A 3D reference dictionary: the artwork is its own /3DD.
            parts.append("3DRef=" + str(artwork.get("/Type")))
            artwork = artwork["/3DD"]
        parts.append("3DD=" + hashlib.md5(artwork.read_bytes()).hexdigest())
        if "/3DV" in annot:
            parts.append("3DV=" + view_keys(annot["/3DV"]))
        if "/VA" in artwork:
            parts.append("VA=" + ",".join(view_keys(v) for v in artwork.VA))
    if "/StructParent" in annot:
        parts.append("Struct=" + struct_of(annot, pdf))
    for key in ("/Contents", "/T", "/Subj", "/NM"):
        if key in annot:
            parts.append(key[1:] + "=" + str(annot[key]))
    for key in ("/Border", "/BS", "/L", "/LE", "/Vertices", "/InkList", "/OC", "/3DB", "/Sound", "/BE", "/RD"):
        if key in annot:
            value = annot[key]
            if key in ("/OC", "/Sound"):
                parts.append(key[1:] + "=ref")
            else:
                parts.append(key[1:] + "=" + unparse(value))
    return " ".join(parts)


def main():
    sys.stdout.reconfigure(encoding="utf-8")
    with pikepdf.open(sys.argv[1]) as pdf:
        pages = {p.obj.objgen: i + 1 for i, p in enumerate(pdf.pages)}
        positions = {}
        for number, page in enumerate(pdf.pages, 1):
            for i, annot in enumerate(page.obj.get("/Annots", [])):
                positions[annot.objgen] = "p%d.%d" % (number, i)
        for number, page in enumerate(pdf.pages, 1):
            for i, annot in enumerate(page.obj.get("/Annots", [])):
                print("p%d.%d %s" % (number, i, describe(annot, pages, positions, pdf)))


if __name__ == "__main__":
    main()
