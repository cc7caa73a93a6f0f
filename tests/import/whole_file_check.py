"""What whole-file imports look like to qpdf and pikepdf.

labels SOURCE OUTPUT    the page labels of both files by qpdf: "same N" or
                        the first difference
intents FILE            the output intents: /S, /OutputConditionIdentifier
                        and the MD5 of the profile's decoded bytes, as JSON
catalog FILE            the catalog objects in short: XFA packet names,
                        collection view and sort keys, JavaScript names,
                        attachment names, NeedAppearances, as JSON
struct FILE             the structure tree from the root's /K: each element
                        as its type with its kids in brackets (numbers for
                        MCIDs, mcr, objr), its attributes and class names,
                        and the parent tree's entries, as JSON
attach SOURCE OUTPUT NAME DATAFILE
                        SOURCE with DATAFILE attached under NAME by qpdf
                        (which writes /Params /CheckSum)
"""
import hashlib
import json
import subprocess
import sys


def labels(path):
    data = json.loads(subprocess.run(["qpdf", "--json", "--json-key=pagelabels", path],
                                     check=True, capture_output=True, text=True).stdout)
    return [(entry["index"], sorted(entry["label"].items())) for entry in data["pagelabels"]]


def main():
    mode = sys.argv[1]
    if mode == "labels":
        a, b = labels(sys.argv[2]), labels(sys.argv[3])
        for x, y in zip(a, b):
            if x != y:
                print("%r != %r" % (x, y))
                return
        print("same %d" % len(a) if len(a) == len(b) else "counts %d != %d" % (len(a), len(b)))
    elif mode == "intents":
        import pikepdf
        with pikepdf.open(sys.argv[2]) as pdf:
            out = []
            for intent in pdf.Root.get("/OutputIntents", []):
                profile = intent.get("/DestOutputProfile")
                out.append({"S": str(intent.get("/S")),
                            "id": str(intent.get("/OutputConditionIdentifier")),
                            "N": int(profile.get("/N")) if profile is not None else None,
                            "md5": hashlib.md5(profile.read_bytes()).hexdigest() if profile is not None else None})
            print(json.dumps(out, sort_keys=True))
    elif mode == "catalog":
        import pikepdf
        with pikepdf.open(sys.argv[2]) as pdf:
            root = pdf.Root
            out = {}
            form = root.get("/AcroForm")
            if form is not None and "/XFA" in form:
                xfa = form.XFA
                if isinstance(xfa, pikepdf.Array):
                    out["xfa"] = [str(xfa[i]) + "=" + xfa[i + 1].read_bytes().decode("latin-1")
                                  for i in range(0, len(xfa), 2)]
                else:
                    out["xfa"] = [xfa.read_bytes().decode("latin-1")]
            if form is not None and "/NeedAppearances" in form:
                out["needappearances"] = bool(form.NeedAppearances)
            if "/Collection" in root:
                c = root.Collection
                out["view"] = str(c.get("/View"))
                sort = c.get("/Sort")
                if sort is not None:
                    names = sort.S if isinstance(sort.S, pikepdf.Array) else [sort.S]
                    asc = sort.get("/A", [])
                    asc = asc if isinstance(asc, pikepdf.Array) else [asc]
                    out["sort"] = [str(n) for n in names]
                    out["ascending"] = [bool(a) for a in asc]
            names = root.get("/Names")
            if names is not None and "/JavaScript" in names:
                out["js"] = sorted(k + "=" + str(v.JS) for k, v in pikepdf.NameTree(names.JavaScript).items())
            if names is not None and "/EmbeddedFiles" in names:
                out["files"] = sorted(pikepdf.NameTree(names.EmbeddedFiles).keys())
            print(json.dumps(out, sort_keys=True))
    elif mode == "struct":
        import pikepdf
        with pikepdf.open(sys.argv[2]) as pdf:
            root = pdf.Root.get("/StructTreeRoot")
            if root is None:
                print(json.dumps(None))
                return

            def element(e, depth):
                if depth > 50:
                    return "..."
                kids = e.get("/K")
                kids = list(kids) if isinstance(kids, pikepdf.Array) else ([] if kids is None else [kids])
                parts = []
                for k in kids:
                    if isinstance(k, pikepdf.Dictionary) and k.get("/Type") == "/MCR":
                        parts.append("mcr%d" % int(k.MCID))
                    elif isinstance(k, pikepdf.Dictionary) and k.get("/Type") == "/OBJR":
                        parts.append("objr")
                    elif isinstance(k, pikepdf.Dictionary):
                        parts.append(element(k, depth + 1))
                    else:
                        parts.append(str(int(k)))
                text = str(e.get("/S"))[1:] + "[" + ",".join(parts) + "]"
                attrs = e.get("/A")
                if attrs is not None:
                    attrs = list(attrs) if isinstance(attrs, pikepdf.Array) else [attrs]
                    for a in attrs:
                        if isinstance(a, pikepdf.Stream):
                            text += "{stream:" + a.read_bytes().decode("latin-1") + "}"
                        elif isinstance(a, pikepdf.Dictionary):
                            text += "{" + ";".join(k + "=" + str(v.unparse(), "latin-1") for k, v in sorted(a.items())) + "}"
                if "/C" in e:
                    text += "c" + str(e.C)
                return text

            kids = root.get("/K")
            kids = list(kids) if isinstance(kids, pikepdf.Array) else ([] if kids is None else [kids])
            out = {"K": [element(k, 0) for k in kids]}
            tree = root.get("/ParentTree")
            if tree is not None:
                entries = []
                for key, value in pikepdf.NumberTree(tree).items():
                    if isinstance(value, pikepdf.Array):
                        entries.append("%d:[%s]" % (key, ",".join("null" if v is None or not isinstance(v, pikepdf.Dictionary) else str(v.S)[1:] for v in value)))
                    else:
                        entries.append("%d:%s" % (key, str(value.S)[1:]))
                out["parents"] = entries
            if "/RoleMap" in root:
                out["roles"] = sorted(k + "=" + str(v) for k, v in root.RoleMap.items())
            if "/ClassMap" in root:
                out["classes"] = sorted(root.ClassMap.keys())
            print(json.dumps(out, sort_keys=True))
    elif mode == "attach":
        subprocess.run(["qpdf", sys.argv[2], "--add-attachment", sys.argv[5], "--key=" + sys.argv[4],
                        "--mimetype=text/plain", "--", sys.argv[3]], check=True)


main()
