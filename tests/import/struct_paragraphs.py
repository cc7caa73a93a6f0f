"""Prints how many P elements a file's structure tree holds and how many of
them name a page of the file: "count onpage"."""
import sys

import pikepdf

pdf = pikepdf.open(sys.argv[1])
pages = {p.objgen for p in pdf.pages}
count = onpage = 0
stack = [pdf.Root.StructTreeRoot] if "/StructTreeRoot" in pdf.Root else []
while stack:
    node = stack.pop()
    kids = node.get("/K")
    if kids is None:
        continue
    for kid in kids if isinstance(kids, pikepdf.Array) else [kids]:
        if not isinstance(kid, pikepdf.Dictionary) or "/S" not in kid:
            continue
        if kid.S == "/P":
            count += 1
            onpage += "/Pg" in kid and kid.Pg.objgen in pages
        stack.append(kid)
print(count, onpage)
