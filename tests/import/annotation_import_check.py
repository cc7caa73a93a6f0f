"""Compares the annotations of two PDF files page by page.

usage: annotation_import_check.py SOURCE OUTPUT
       annotation_import_check.py --list FILE

Prints one line per page of the source: the sorted subtypes of its
annotations and, for links, the page each one leads to (by destination or
GoTo action, named destinations resolved); then "same" when the output's
lines are equal, else the differing lines. With --list, the lines of FILE
and then "annotations N": how many annotation dictionaries the file holds
anywhere, listed by a page or not.
"""
import sys

import pikepdf


def page_index(pdf, page_obj):
    for i, page in enumerate(pdf.pages):
        if page.obj.objgen == page_obj.objgen:
            return i
    return None


def named(pdf, name):
    root = pdf.Root
    if isinstance(name, pikepdf.Name):
        dests = root.get("/Dests")
        return dests.get(name) if dests is not None else None
    names = root.get("/Names")
    if names is None or "/Dests" not in names:
        return None
    tree = pikepdf.NameTree(names.Dests)
    return tree.get(str(name))


def target(pdf, annot):
    dest = annot.get("/Dest")
    action = annot.get("/A")
    if dest is None and action is not None and action.get("/S") == "/GoTo":
        dest = action.get("/D")
    if dest is None:
        return "uri" if action is not None and action.get("/S") == "/URI" else "-"
    for _ in range(8):
        if isinstance(dest, pikepdf.Dictionary):
            dest = dest.get("/D")
        elif isinstance(dest, (pikepdf.String, pikepdf.Name)):
            dest = named(pdf, dest)
        else:
            break
        if dest is None:
            return "?"
    if isinstance(dest, pikepdf.Array) and len(dest) > 0:
        first = dest[0]
        if isinstance(first, pikepdf.Dictionary):
            return str(page_index(pdf, first))
        return str(int(first))
    return "?"


def lines(path):
    out = []
    with pikepdf.open(path) as pdf:
        for i, page in enumerate(pdf.pages):
            items = []
            for annot in page.obj.get("/Annots", []):
                subtype = str(annot.get("/Subtype"))
                if subtype == "/Link":
                    subtype += "->" + target(pdf, annot)
                items.append(subtype)
            out.append("%d: %s" % (i, " ".join(sorted(items))))
    return out


def annotation_objects(path):
    with pikepdf.open(path) as pdf:
        return sum(1 for o in pdf.objects
                   if isinstance(o, pikepdf.Dictionary) and "/Rect" in o and "/Subtype" in o)


def main():
    if sys.argv[1] == "--list":
        for line in lines(sys.argv[2]):
            print(line)
        print("annotations %d" % annotation_objects(sys.argv[2]))
        return 0
    source, output = lines(sys.argv[1]), lines(sys.argv[2])
    if source == output:
        print("same %d pages, %d annotations" % (len(source), sum(len(l.split()) - 1 for l in source)))
        return 0
    for a, b in zip(source, output):
        if a != b:
            print("source %s\noutput %s" % (a, b))
    if len(source) != len(output):
        print("pages %d != %d" % (len(source), len(output)))
    return 1


if __name__ == "__main__":
    sys.exit(main())
