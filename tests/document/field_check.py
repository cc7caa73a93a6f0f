#!/usr/bin/python3
"""Prints what qpdf reads of a file's interactive form, one line per field:
fullname|partialname|fieldtype|fieldflags|parent|isradiobutton|appearancestate|pageposfrom1
(parent as the parent's full name, "-" for a root field), then the
/DR font names and /NeedAppearances. Mode "values" prints
'field FULLNAME|value|defaultvalue|choices|fieldflags|annotationflags|appearancestate'
for each widget qpdf lists, 'keys FULLNAME /K value ...' for each field
object with the value keys it has, and 'order PAGE NAME ...' for the
widgets of each page in /Annots order."""
import json
import subprocess
import sys

import pikepdf

path = sys.argv[1]
mode = sys.argv[2] if len(sys.argv) > 2 else "form"


def actions(pdf):
    """Each action of the file as 'S fields=N', each outline title, and each
    link as 'link A|Dest'; then the widgets' structure parents."""
    for obj in pdf.objects:
        if isinstance(obj, pikepdf.Dictionary) and "/S" in obj and obj.get("/S") in (
                "/Hide", "/SubmitForm", "/ResetForm"):
            listed = obj.get("/T") if obj.S == "/Hide" else obj.get("/Fields")
            print("action %s fields=%s" % (str(obj.S)[1:], "-" if listed is None else len(listed)))
    outlines = pdf.Root.get("/Outlines")
    item = outlines.get("/First") if outlines is not None else None
    while item is not None:
        print("outline %s %s" % (str(item.Title), "A" if "/A" in item else "Dest"))
        item = item.get("/Next")
    for page in pdf.pages:
        for annot in page.get("/Annots", []):
            if annot.get("/Subtype") == "/Link":
                print("link %s" % ("A" if "/A" in annot else "Dest" if "/Dest" in annot else "none"))


def structure(pdf):
    """'widget NAME ok' when the widget's /StructParent leads through the
    parent tree to an /Annot element whose OBJR names it; the tab orders."""
    root = pdf.Root.get("/StructTreeRoot")
    nums = root.ParentTree.Nums if root is not None else []
    tree = {int(nums[i]): nums[i + 1] for i in range(0, len(nums), 2)}
    for page in pdf.pages:
        print("tabs %s" % page.get("/Tabs", "-"))
        for annot in page.get("/Annots", []):
            if annot.get("/Subtype") != "/Widget":
                continue
            key = annot.get("/StructParent")
            name = str(annot.get("/T", annot.get("/Parent", {}).get("/T", "?")))
            if key is None:
                print("widget %s none" % name)
                continue
            element = tree.get(int(key))
            kids = element.K if element is not None else []
            kids = [kids] if isinstance(kids, pikepdf.Dictionary) else kids
            ok = element is not None and element.S == "/Annot" and any(
                isinstance(k, pikepdf.Dictionary) and k.get("/Type") == "/OBJR" and k.Obj.objgen == annot.objgen
                for k in kids)
            print("widget %s %s" % (name, "ok" if ok else "bad"))
    print("structtree %s" % ("yes" if root is not None else "no"))


def full_name(field):
    parts = []
    while field is not None:
        if "/T" in field:
            parts.append(str(field.T))
        field = field.get("/Parent")
    return ".".join(reversed(parts))


def acroform_json():
    return json.loads(subprocess.run(["qpdf", "--json", "--json-key=acroform", path], check=True,
                                     capture_output=True, text=True).stdout)["acroform"]


def plain(value):
    """qpdf's JSON value as text: strings without their u: mark, lists
    joined by commas, nothing as the empty text."""
    if value is None:
        return ""
    if isinstance(value, list):
        return ",".join(plain(v) for v in value)
    return value[2:] if value.startswith("u:") else value


def unparsed(value):
    return value.unparse().decode("latin-1") if isinstance(value, pikepdf.Object) else str(value)


VALUE_KEYS = ("/V", "/DV", "/AS", "/Opt", "/I", "/Q", "/MaxLen", "/TU", "/TM", "/H")


def values(pdf):
    for f in acroform_json()["fields"]:
        print("field " + "|".join([f["fullname"], plain(f["value"]), plain(f["defaultvalue"]), ",".join(f["choices"]),
                                   str(f["fieldflags"]), str(f["annotation"]["annotationflags"]),
                                   f["annotation"].get("appearancestate", "")]))
    seen = set()
    for number, page in enumerate(pdf.pages, 1):
        names = []
        for annot in page.get("/Annots", []):
            if annot.get("/Subtype") != "/Widget":
                continue
            names.append(full_name(annot) or "-")
            field = annot
            while field is not None and field.objgen not in seen:
                seen.add(field.objgen)
                present = [k + " " + unparsed(field[k]) for k in VALUE_KEYS if k in field]
                if present:
                    print("keys %s %s" % (full_name(field) or "-", " ".join(present)))
                field = field.get("/Parent")
        print("order %d %s" % (number, " ".join(names)))


if mode != "form":
    with pikepdf.open(path) as pdf:
        {"actions": actions, "structure": structure, "values": values}[mode](pdf)
    sys.exit(0)

data = {"acroform": acroform_json()}


with pikepdf.open(path) as pdf:
    for f in data["acroform"]["fields"]:
        parent = "-"
        if f["parent"]:
            number = int(f["parent"].split()[0])
            parent = full_name(pdf.get_object((number, 0)))
        print("|".join([f["fullname"], f["partialname"], f["fieldtype"], str(f["fieldflags"]), parent,
                        str(f["isradiobutton"]).lower(), f["annotation"].get("appearancestate", ""),
                        str(f["pageposfrom1"])]))
with pikepdf.open(path) as pdf:
    form = pdf.Root.get("/AcroForm")
    if form is None:
        print("noform")
        sys.exit(0)
    dr = form.get("/DR")
    fonts = dr.Font if dr is not None and "/Font" in dr else {}
    print("dr " + " ".join(sorted(str(fonts[k].BaseFont) for k in fonts.keys())))
    print("needappearances " + str(bool(form.get("/NeedAppearances", False))).lower())
    print("fields %d" % len(form.Fields))
