"""Prints how many P elements a file's structure tree holds and how many of
them name a page of the file: "count onpage". Reads the objects as qpdf's
JSON gives them (fast for trees of many thousand elements)."""
import json
import subprocess
import sys

out = subprocess.run(["qpdf", "--json=2", "--json-key=qpdf", sys.argv[1]], capture_output=True, check=True)
objects = {key[4:]: entry.get("value") for key, entry in json.loads(out.stdout)["qpdf"][1].items()
           if key.startswith("obj:")}


def resolve(value):
    return objects.get(value) if isinstance(value, str) and value.endswith(" R") else value


trailer = json.loads(out.stdout)["qpdf"][1]["trailer"]["value"]
root = resolve(trailer["/Root"])
pages = set()
stack = [root["/Pages"]]
while stack:
    ref = stack.pop()
    node = resolve(ref)
    if node.get("/Type") == "/Pages":
        stack.extend(node.get("/Kids", []))
    else:
        pages.add(ref)
count = onpage = 0
stack = [resolve(root["/StructTreeRoot"])] if "/StructTreeRoot" in root else []
while stack:
    kids = stack.pop().get("/K")
    for kid in kids if isinstance(kids, list) else [kids]:
        element = resolve(kid)
        if not isinstance(element, dict) or "/S" not in element:
            continue
        if element["/S"] == "/P":
            count += 1
            onpage += element.get("/Pg") in pages
        stack.append(element)
print(count, onpage)
