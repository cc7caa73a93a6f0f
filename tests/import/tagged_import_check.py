"""Resolves a tagged file's structure both ways with pikepdf and prints one
line for each link found, sorted, so that two files can be compared.

From the elements down: each MCID kid must name marked content of its
stream (the page of /Pg, or the MCR's /Stm), under that stream's
/StructParents entry of the parent tree, which must lead back to the
element; each OBJR's object must carry a /StructParent whose entry is the
element. From the content up: every MCID of a page or form must have its
element in the parent tree, and every /StructParent(s) key an entry.
A line starting with BROKEN tells what does not resolve. The modes mcids,
keys and pages check less, each told where it starts."""
import re
import sys

import pikepdf

pdf = pikepdf.open(sys.argv[1])
if len(sys.argv) > 2 and sys.argv[2] == 'mcids':
    # The MCIDs each page's own content marks, in the order drawn.
    for n, page in enumerate(pdf.pages, 1):
        contents = page.obj.get('/Contents')
        streams = [] if contents is None else list(contents) if isinstance(contents, pikepdf.Array) else [contents]
        data = b' '.join(s.read_bytes() for s in streams)
        print(' '.join(['page%d' % n] + [m.decode() for m in re.findall(rb'/MCID\s+(\d+)', data)]))
    sys.exit(0)
if len(sys.argv) > 2 and sys.argv[2] == 'keys':
    # Each /StructParents of a page or form and each /StructParent of an
    # annotation must be absent or lead to elements of that same object;
    # /ParentTreeNextKey must pass every key. Prints the keys checked.
    root = pdf.Root.get('/StructTreeRoot')
    tree = pikepdf.NumberTree(root.ParentTree) if root is not None and '/ParentTree' in root else None
    keys = sorted(int(k) for k, _ in tree.items()) if tree is not None else []
    out = []

    def same(a, b):
        return a is not None and b is not None and a.objgen == b.objgen

    def marks(e, obj):
        k = e.get('/K')
        for kid in ([] if k is None else list(k) if isinstance(k, pikepdf.Array) else [k]):
            if isinstance(kid, int) and same(e.get('/Pg'), obj):
                return True
            if isinstance(kid, pikepdf.Dictionary) and kid.get('/Type') == '/MCR':
                if same(kid.get('/Stm', kid.get('/Pg', e.get('/Pg'))), obj):
                    return True
            if isinstance(kid, pikepdf.Dictionary) and kid.get('/Type') == '/OBJR' and same(kid.get('/Obj'), obj):
                return True
        return False

    def check(what, obj, key, content):
        if tree is None or int(key) not in keys:
            out.append('BROKEN %s key %d has no entry' % (what, key))
            return
        entry = tree[int(key)]
        elements = list(entry) if content else [entry]
        if not any(isinstance(e, pikepdf.Dictionary) and marks(e, obj) for e in elements):
            out.append('BROKEN %s key %d names another object' % (what, key))
        else:
            out.append('%s %d' % (what, key))

    forms = {}
    for n, page in enumerate(pdf.pages, 1):
        if '/StructParents' in page.obj:
            check('page%d' % n, page.obj, page.obj.StructParents, True)
        for a in page.obj.get('/Annots', []):
            if '/StructParent' in a:
                check('page%d %s' % (n, str(a.get('/Subtype')).lstrip('/')), a, a.StructParent, False)
        for _, x in page.obj.get('/Resources', {}).get('/XObject', {}).items():
            forms[x.objgen] = x
    for x in forms.values():
        if '/StructParents' in x:
            check('form', x, x.StructParents, True)
        if '/StructParent' in x:
            check('xobject', x, x.StructParent, False)
    if keys and '/ParentTreeNextKey' in root and int(root.ParentTreeNextKey) <= keys[-1]:
        out.append('BROKEN /ParentTreeNextKey %d <= key %d' % (int(root.ParentTreeNextKey), keys[-1]))
    print('\n'.join(out))
    sys.exit(0)
if len(sys.argv) > 2 and sys.argv[2] == 'pages':
    # Every /Pg of an element, MCR or OBJR must be a page of the file, and
    # every key of the parent tree that of a page, form, annotation or
    # image the pages hold. Prints the BROKEN ones, then the element count.
    root = pdf.Root.get('/StructTreeRoot')
    pages = {p.obj.objgen for p in pdf.pages}
    out, used, count = [], set(), 0
    holders = []
    for p in pdf.pages:
        holders.append(p.obj)
        holders += list(p.obj.get('/Annots', []))
        work = [p.obj.get('/Resources', {})]
        while work:
            for _, x in work.pop().get('/XObject', {}).items():
                if x.objgen not in {h.objgen for h in holders}:
                    holders.append(x)
                    work.append(x.get('/Resources', {}))
    for h in holders:
        for key in ('/StructParents', '/StructParent'):
            if key in h:
                used.add(int(h[key]))
    seen, work = set(), [] if root is None else [root]
    while work:
        e = work.pop()
        if e.is_indirect and e.objgen in seen:
            continue
        seen.add(e.objgen)
        if e is not root:
            count += 1
        if '/Pg' in e and e.Pg.objgen not in pages:
            out.append('BROKEN %s /Pg names no page' % e.get('/S', e.get('/Type')))
        k = e.get('/K')
        for kid in [] if k is None else list(k) if isinstance(k, pikepdf.Array) else [k]:
            if isinstance(kid, pikepdf.Dictionary):
                if kid.get('/Type') in ('/MCR', '/OBJR'):
                    if '/Pg' in kid and kid.Pg.objgen not in pages:
                        out.append('BROKEN %s %s /Pg names no page' % (e.S, kid.Type))
                else:
                    work.append(kid)
    if root is not None and '/ParentTree' in root:
        for key, _ in pikepdf.NumberTree(root.ParentTree).items():
            if int(key) not in used:
                out.append('BROKEN parent tree key %d held by nothing' % int(key))
    print('\n'.join(out + ['elements %d' % count]))
    sys.exit(0)
root = pdf.Root.StructTreeRoot
tree = pikepdf.NumberTree(root.ParentTree)
lines = []


def key_of(obj):
    return (obj.objgen if obj.is_indirect else id(obj))


def kind_of(obj):
    if obj.get('/Type') == '/Page':
        return 'page%d' % (page_number[key_of(obj)])
    if obj.get('/Subtype') == '/Link':
        return 'link'
    return str(obj.get('/Subtype', '?')).lstrip('/').lower()


page_number = {key_of(p.obj): i + 1 for i, p in enumerate(pdf.pages)}


def mcids(stream):
    data = stream.read_bytes() if isinstance(stream, pikepdf.Stream) else b''.join(
        s.read_bytes() for s in stream)
    return [int(m) for m in re.findall(rb'/MCID\s+(\d+)', data)]


# The streams that hold marked content: pages and the forms they draw.
streams = {}


def walk_forms(resources):
    for _, x in resources.get('/XObject', {}).items():
        if key_of(x) in streams:
            continue
        streams[key_of(x)] = (x, x)
        if x.get('/Subtype') == '/Form':
            walk_forms(x.get('/Resources', {}))


for p in pdf.pages:
    streams[key_of(p.obj)] = (p.obj, p.obj.Contents)
    walk_forms(p.obj.get('/Resources', {}))
    for a in p.obj.get('/Annots', []):
        streams.setdefault(key_of(a), (a, None))


def entry(key):
    try:
        return tree[int(key)]
    except (KeyError, IndexError):  # no such key; -1 for none given
        return None


def kids(e):
    k = e.get('/K')
    return [] if k is None else list(k) if isinstance(k, pikepdf.Array) else [k]


# Down from the elements.
seen_elements = set()
work = kids(root)
while work:
    e = work.pop()
    if not isinstance(e, pikepdf.Dictionary) or key_of(e) in seen_elements:
        continue
    seen_elements.add(key_of(e))
    for k in kids(e):
        if isinstance(k, int):
            owner, mcid = e.get('/Pg'), int(k)
        elif isinstance(k, pikepdf.Dictionary) and k.get('/Type') == '/MCR':
            owner, mcid = k.get('/Stm', k.get('/Pg', e.get('/Pg'))), int(k.MCID)
        elif isinstance(k, pikepdf.Dictionary) and k.get('/Type') == '/OBJR':
            obj = k.Obj
            back = entry(obj.get('/StructParent', -1))
            ok = back is not None and key_of(back) == key_of(e)
            lines.append('%sOBJR %s -> %s' % ('' if ok else 'BROKEN ', kind_of(obj), e.S))
            continue
        else:
            work.append(k)
            continue
        if owner is None:
            lines.append('BROKEN MCID %d of %s has no stream' % (mcid, e.S))
            continue
        held = streams.get(key_of(owner))
        found = held is not None and mcid in mcids(held[1])
        back = entry(owner.get('/StructParents', -1))
        ok = found and back is not None and mcid < len(back) and key_of(back[mcid]) == key_of(e)
        lines.append('%sMCID %s %d -> %s' % ('' if ok else 'BROKEN ', kind_of(owner), mcid, e.S))

# Up from the content.
for obj, content in streams.values():
    if '/StructParents' in obj:
        back = entry(obj.StructParents)
        if back is None:
            lines.append('BROKEN %s /StructParents has no entry' % kind_of(obj))
            continue
        for mcid in mcids(content) if content is not None else []:
            if mcid >= len(back) or not isinstance(back[mcid], pikepdf.Dictionary):
                lines.append('BROKEN %s MCID %d has no element' % (kind_of(obj), mcid))
    elif content is not None and mcids(content):
        lines.append('BROKEN %s has MCIDs but no /StructParents' % kind_of(obj))
    if '/StructParent' in obj and entry(obj.StructParent) is None:
        lines.append('BROKEN %s /StructParent has no entry' % kind_of(obj))

print('\n'.join(sorted(lines)))
