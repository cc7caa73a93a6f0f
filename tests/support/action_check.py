"""Reads the actions, name trees, outline and article threads of a written
PDF back with pikepdf and qpdf.

  action_check.py FILE actions   one line per action: where it is bound, its
                                 /S, its other keys and their values
  action_check.py FILE tree:KEY  the name tree under /KEY of the Names
                                 dictionary: entry count, order, /Limits of
                                 every node, intermediate nodes and leaves
  action_check.py FILE outlines  one line per outline item as qpdf --json
                                 tells it: depth, title, open, target page
  action_check.py FILE counts    the outline's own keys: the root's /Count,
                                 and /Count, /F and /C of every item
  action_check.py FILE threads   one line per bead of every thread: its
                                 page and whether /N and /V make a ring
  action_check.py FILE attachments  what qpdf --json says of each attached
                                 file: name, /CheckSum as hex, /Subtype
  action_check.py FILE collection  /Collection: /Schema fields, /Sort,
                                 /View, /D, and each file's /CI
  action_check.py FILE struct    for each page: its /StructParents key, the
                                 MCIDs of its content in order, and whether
                                 /ParentTree maps the key to the elements of
                                 those MCIDs on that page; the same for each
                                 template (Form XObject) the pages draw, whose
                                 elements must name it with /Stm
"""
import json
import re
import subprocess
import sys

import pikepdf


def text(value):
    if isinstance(value, pikepdf.Stream):
        data = value.read_bytes()
        if data.startswith(b"\xfe\xff"):
            return data[2:].decode("utf-16-be")
        return data.decode("latin-1")
    return str(value)


def show(value, pages):
    if isinstance(value, pikepdf.Dictionary):
        if value.objgen in pages:
            return "page%d" % pages[value.objgen]
        if value.is_indirect:
            return "ref"
        return "<<" + " ".join(k + "=" + show(value[k], pages) for k in sorted(value.keys())) + ">>"
    if isinstance(value, pikepdf.Array):
        return "[" + " ".join(show(v, pages) for v in value) + "]"
    if isinstance(value, pikepdf.Stream):
        return "stream"
    if value is None:
        return "null"
    return str(value)


def describe(action, pages):
    parts = ["S=" + str(action.get("/S", "-"))]
    for key in sorted(k for k in action.keys() if k not in ("/S", "/Next")):
        value = action[key]
        if key == "/JS":
            parts.append("JS=" + text(value) + ("|stream" if isinstance(value, pikepdf.Stream) else "|inline"))
        else:
            parts.append(key[1:] + "=" + show(value, pages))
    return " ".join(parts)


def chain(where, action, pages):
    seen = set()
    while action is not None and action.objgen not in seen:
        seen.add(action.objgen)
        print(where + "\t" + describe(action, pages))
        action = action.get("/Next")


def actions(pdf):
    pages = {p.obj.objgen: i + 1 for i, p in enumerate(pdf.pages)}
    root = pdf.Root
    if "/OpenAction" in root:
        chain("open", root.OpenAction, pages)
    if "/AA" in root:
        for key in sorted(root.AA.keys()):
            chain("doc" + key, root.AA[key], pages)
    for number, page in enumerate(pdf.pages, 1):
        if "/AA" in page.obj:
            for key in sorted(page.obj.AA.keys()):
                chain("page%d%s" % (number, key), page.obj.AA[key], pages)
    if "/Names" in root and "/JavaScript" in root.Names:
        for name, action in pikepdf.NameTree(root.Names.JavaScript).items():
            chain("js:" + str(name), action, pages)


def walk(node, is_root, report):
    if "/Kids" in node:
        keys = []
        for kid in node.Kids:
            keys += walk(kid, False, report)
    else:
        keys = [str(node.Names[i]) for i in range(0, len(node.Names), 2)]
    if is_root:
        report["root_limits"] = "/Limits" in node
    elif "/Limits" not in node:
        report["missing_limits"] += 1
    elif str(node.Limits[0]) != keys[0] or str(node.Limits[1]) != keys[-1]:
        report["wrong_limits"] += 1
    if "/Kids" in node and not is_root:
        report["intermediate"] += 1
    if "/Kids" not in node and not is_root:
        report["leaves"] += 1
    return keys


def tree(pdf, key):
    tree = pdf.Root.Names[key]
    names = list(pikepdf.NameTree(tree).keys())
    report = {"root_limits": False, "missing_limits": 0, "wrong_limits": 0, "intermediate": 0, "leaves": 0}
    keys = walk(tree, True, report)
    print("count", len(names))
    print("sorted", keys == sorted(keys) and names == keys)
    print("unique", len(set(names)) == len(names))
    for key in sorted(report):
        print(key, report[key])


def outlines(path):
    out = subprocess.run(["qpdf", "--json", "--json-key=outlines", "--json-key=pages", path], capture_output=True,
                         check=True)
    data = json.loads(out.stdout)
    pages = {page["object"]: i + 1 for i, page in enumerate(data["pages"])}

    # qpdf finds a named destination but not the page of its dictionary form.
    def page(item):
        dest = item["dest"]
        if item["destpageposfrom1"] is None and isinstance(dest, dict) and "/D" in dest:
            return pages.get(dest["/D"][0])
        return item["destpageposfrom1"]

    # qpdf calls an item without children open; it has no state.
    def walk(items, depth):
        for item in items:
            state = ("open" if item["open"] else "closed") if item["kids"] else "leaf"
            print("%d|%s|%s|%s" % (depth, item["title"], state, page(item)))
            walk(item["kids"], depth + 1)

    walk(data["outlines"], 1)


def counts(pdf):
    root = pdf.Root.Outlines
    print("root Count=%s" % root.get("/Count", "-"))
    seen = set()

    def walk(item):
        while item is not None and item.objgen not in seen:
            seen.add(item.objgen)
            color = show(item.C, {}) if "/C" in item else "-"
            print("%s Count=%s F=%s C=%s" % (item.Title, item.get("/Count", "-"), item.get("/F", "-"), color))
            if "/First" in item:
                walk(item.First)
            item = item.get("/Next")

    walk(root.get("/First"))


def threads(pdf):
    pages = {p.obj.objgen: i + 1 for i, p in enumerate(pdf.pages)}
    for t, thread in enumerate(pdf.Root.get("/Threads", [])):
        first = thread.F
        bead = first
        while True:
            ring = bead.N.V.objgen == bead.objgen and bead.V.N.objgen == bead.objgen
            print("thread%d %s page%d ring=%s T=%s R=%s" % (
                t, thread.I.get("/Title", ""), pages[bead.P.objgen], ring, bead.T.objgen == thread.objgen,
                show(bead.R, pages)))
            bead = bead.N
            if bead.objgen == first.objgen:
                break
    for number, page in enumerate(pdf.pages, 1):
        if "/B" in page.obj:
            print("page%d B=%d" % (number, len(page.obj.B)))


def json_text(value):
    if isinstance(value, str) and value[:2] in ("u:", "b:"):
        return value[2:] if value[0] == "u" else bytes.fromhex(value[2:]).hex()
    return str(value)


def attachments(path):
    run = subprocess.run(["qpdf", "--json=2", "--json-stream-data=none", path], capture_output=True, check=True)
    data = json.loads(run.stdout)
    objects = data["qpdf"][1]
    for key, entry in sorted(data["attachments"].items()):
        stream = objects["obj:" + entry["preferredcontents"]]["stream"]["dict"]
        params = stream.get("/Params", {})
        checksum = params.get("/CheckSum", "")
        if isinstance(checksum, str) and checksum.startswith("u:"):
            checksum = checksum[2:].encode("latin-1").hex()
        else:
            checksum = json_text(checksum)
        print("\t".join([json_text(key), entry["preferredname"], checksum, str(stream.get("/Subtype", "-"))]))


def collection(pdf):
    c = pdf.Root.Collection
    for key in sorted(c.get("/Schema", {}).keys()):
        field = c.Schema[key]
        print("field", key, field.Subtype, str(field.N), field.get("/O", "-"))
    if "/Sort" in c:
        print("sort", c.Sort.S, c.Sort.get("/A", "-"))
    print("view", c.get("/View", "-"))
    print("initial", str(c.get("/D", "-")))
    for name, spec in pikepdf.NameTree(pdf.Root.Names.EmbeddedFiles).items():
        items = spec.get("/CI", {})
        values = []
        for key in sorted(items.keys()):
            value = items[key]
            if isinstance(value, pikepdf.Dictionary):
                values.append("%s=%s|%s" % (key, value.D, value.get("/P", "-")))
            else:
                values.append("%s=%s" % (key, value))
        print("file", str(name), " ".join(values))


def mcid_of(element):
    kid = element.get("/K")
    if isinstance(kid, pikepdf.Dictionary):
        return int(kid.MCID)
    return int(kid) if kid is not None else None


def forms_of(resources, found):
    """The Form XObjects under resources and theirs, in the order found."""
    for _, xobject in sorted(resources.get("/XObject", {}).items()):
        if xobject.get("/Subtype") != "/Form" or xobject.objgen in found:
            continue
        found[xobject.objgen] = xobject
        forms_of(xobject.get("/Resources", {}), found)


def structure(pdf):
    root = pdf.Root.StructTreeRoot
    parents = pikepdf.NumberTree(root.ParentTree) if "/ParentTree" in root else {}

    def report(label, stream, owner, holds):
        content = stream.read_bytes().decode("latin-1")
        mcids = [int(m) for m in re.findall(r"<</MCID (\d+)>>BDC", content)]
        key = owner.get("/StructParents")
        line = "%s key=%s mcids=%s" % (label, key, ",".join(str(m) for m in mcids))
        if key is not None and int(key) in parents:
            elements = parents[int(key)]
            line += " mapped=%s" % all(mcid_of(elements[m]) == m and holds(elements[m]) for m in mcids)
            line += " types=" + ",".join(str(e.S) for e in elements)
        print(line)

    forms = {}
    for number, page in enumerate(pdf.pages, 1):
        report("page%d" % number, page.obj.Contents, page.obj, lambda e, page=page: e.Pg.objgen == page.obj.objgen)
        forms_of(page.obj.get("/Resources", {}), forms)

    def in_stream(element, form):
        kid = element.get("/K")
        return isinstance(kid, pikepdf.Dictionary) and "/Stm" in kid and kid.Stm.objgen == form.objgen

    for number, form in enumerate(forms.values(), 1):
        if "/StructParents" in form:
            report("template%d" % number, form, form, lambda e, form=form: in_stream(e, form))
    print("kids", len(root.K) if isinstance(root.K, pikepdf.Array) else 1)
    print("nextkey", root.get("/ParentTreeNextKey"))


def main():
    sys.stdout.reconfigure(encoding="utf-8")
    if sys.argv[2] == "attachments":
        attachments(sys.argv[1])
        return
    with pikepdf.open(sys.argv[1]) as pdf:
        mode = sys.argv[2]
        if mode == "collection":
            collection(pdf)
        elif mode == "struct":
            structure(pdf)
        elif mode.startswith("tree:"):
            tree(pdf, "/" + mode[5:])
        elif mode == "outlines":
            outlines(sys.argv[1])
        elif mode == "counts":
            counts(pdf)
        elif mode == "threads":
            threads(pdf)
        else:
            actions(pdf)


if __name__ == "__main__":
    main()
