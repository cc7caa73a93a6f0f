"""What imported outlines, layers and page actions look like to other tools.

outline SOURCE OUTPUT   the outline trees of both files by qpdf (depth,
                        title, target page): "same N" or the first difference
layers FILE             the optional-content groups by name, the default
                        configuration's OFF list and the groups of the image
                        alternates page 1 draws, as JSON
addaa SOURCE OUTPUT     SOURCE with page 1 given /AA: /O a JavaScript action,
                        /C a Named action, both objects of their own
aa FILE                 page 1's /AA: event key, /S and its value, as JSON
"""
import json
import subprocess
import sys


def outline(path):
    """(depth, title, page from 1 or None) per item, in order; the tree by
    qpdf, targets followed through actions and named destinations."""
    import pikepdf
    data = json.loads(subprocess.run(["qpdf", "--json", "--json-key=outlines", path],
                                     check=True, capture_output=True, text=True).stdout)
    with pikepdf.open(path) as pdf:
        pages = {p.obj.objgen: i + 1 for i, p in enumerate(pdf.pages)}
        names = pdf.Root.get("/Names")
        tree = pikepdf.NameTree(names.Dests) if names is not None and "/Dests" in names else None
        old = pdf.Root.get("/Dests")

        def target(value, hops=0):
            if hops > 8 or value is None:
                return None
            if isinstance(value, pikepdf.Dictionary):
                return target(value.get("/D"), hops + 1)
            if isinstance(value, pikepdf.Array):
                if len(value) == 0:
                    return None
                first = value[0]
                return pages.get(first.objgen) if isinstance(first, pikepdf.Dictionary) else None
            if isinstance(value, pikepdf.String):
                key = str(value)
                return target(tree[key], hops + 1) if tree is not None and key in tree else None
            if isinstance(value, pikepdf.Name):
                return target(old.get(str(value)), hops + 1) if old is not None else None
            return None

        rows = []

        def walk(items, depth):
            for item in items:
                gen = [int(x) for x in item["object"].split()[:2]]
                obj = pdf.get_object(gen[0], gen[1])
                dest = obj.get("/Dest")
                if dest is None and "/A" in obj and obj.A.get("/S") == pikepdf.Name.GoTo:
                    dest = obj.A.get("/D")
                rows.append((depth, item.get("title"), target(dest)))
                walk(item.get("kids", []), depth + 1)

        walk(data["outlines"], 0)
    return rows


def main():
    mode = sys.argv[1]
    if mode == "outline":
        a, b = outline(sys.argv[2]), outline(sys.argv[3])
        for i, (x, y) in enumerate(zip(a, b)):
            if x != y:
                print("item %d: %r != %r" % (i, x, y))
                return
        print("same %d" % len(a) if len(a) == len(b) else "counts %d != %d" % (len(a), len(b)))
        return
    import pikepdf
    if mode == "layers":
        with pikepdf.open(sys.argv[2]) as pdf:
            props = pdf.Root.get("/OCProperties")
            names = sorted(str(g.Name) for g in props.OCGs) if props is not None else []
            off = sorted(str(g.Name) for g in props.D.get("/OFF", [])) if props is not None else []
            # Images may lie in forms the page draws.
            alternates, seen = [], set()
            holders = [pdf.pages[0].obj]
            while holders:
                xobjects = holders.pop().get("/Resources", pikepdf.Dictionary()).get("/XObject", pikepdf.Dictionary())
                for _, xobject in sorted(xobjects.items()):
                    if xobject.objgen in seen:
                        continue
                    seen.add(xobject.objgen)
                    holders.append(xobject)
                    for alternate in xobject.get("/Alternates", []):
                        group = alternate.get("/OC")
                        alternates.append(str(group.Name) if group is not None else None)
            print(json.dumps({"groups": names, "off": off, "alternates": alternates}))
    elif mode == "addaa":
        with pikepdf.open(sys.argv[2]) as pdf:
            script = pdf.make_indirect(pikepdf.Dictionary(S=pikepdf.Name.JavaScript, JS=pikepdf.String("app.beep(0);")))
            named = pdf.make_indirect(pikepdf.Dictionary(S=pikepdf.Name.Named, N=pikepdf.Name.NextPage))
            pdf.pages[0].obj.AA = pikepdf.Dictionary(O=script, C=named)
            pdf.save(sys.argv[3])
    elif mode == "aa":
        with pikepdf.open(sys.argv[2]) as pdf:
            aa = pdf.pages[0].obj.get("/AA", pikepdf.Dictionary())
            out = {}
            for key, action in aa.items():
                kind = str(action.S)
                out[key] = [kind, str(action.JS) if kind == "/JavaScript" else str(action.get("/N"))]
            print(json.dumps(out, sort_keys=True))


main()
