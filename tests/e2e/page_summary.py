#!/usr/bin/python3
"""Prints one line per page of a PDF, read with qpdf's JSON:

  fonts=N patterns=N shadings=N xobjects=N images=WxH,... content=SHA-256

fonts, patterns, shadings and xobjects count the entries of the page's
resource dictionaries; images lists the size of every image the page
uses, sorted; content is the digest of its decoded content streams, with the
names of the page's resources (drawn at random for each document) put in
the order of their first use.
"""

import hashlib
import json
import re
import subprocess
import sys


def qpdf(*args):
    return subprocess.run(["qpdf", *args], check=True, capture_output=True).stdout


def main():
    pdf = sys.argv[1]
    data = json.loads(qpdf("--json=2", "--json-key=pages", "--json-key=qpdf", "--json-stream-data=none", pdf))
    objects = data["qpdf"][1]

    def value(ref):
        o = objects.get("obj:" + ref, {})
        return o["value"] if "value" in o else o.get("stream", {}).get("dict", {})

    def resolve(v):
        return value(v) if isinstance(v, str) and v.endswith(" R") else v

    for page in data["pages"]:
        node = value(page["object"])
        resources = resolve(node.get("/Resources", {})) or {}
        counts = {}
        for key, name in (("/Font", "fonts"), ("/Pattern", "patterns"), ("/Shading", "shadings"),
                          ("/XObject", "xobjects")):
            counts[name] = len(resolve(resources.get(key, {})) or {})
        # In size order: qpdf lists them by resource name, drawn at random.
        images = ",".join(sorted("%dx%d" % (i["width"], i["height"]) for i in page.get("images", [])))
        names = set()
        for kind in resources.values():
            kind = resolve(kind)
            if isinstance(kind, dict):
                names.update(n.encode() for n in kind)
        content = b"".join(qpdf("--show-object=" + ref.split()[0], "--filtered-stream-data", pdf)
                           for ref in page.get("contents", []))
        order = {}

        def canonical(m):
            name = m.group(0)
            if name not in names:
                return name
            return order.setdefault(name, b"/R%d" % len(order))

        digest = hashlib.sha256(re.sub(rb"/[^\s/\[\]()<>{}%]+", canonical, content))
        print("fonts=%(fonts)d patterns=%(patterns)d shadings=%(shadings)d xobjects=%(xobjects)d" % counts,
              "images=" + (images or "-"), "content=" + digest.hexdigest())


if __name__ == "__main__":
    main()
