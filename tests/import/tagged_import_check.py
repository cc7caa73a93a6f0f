"""Resolves a tagged file's structure both ways with pikepdf and prints one
line for each link found, sorted, so that two files can be compared.

From the elements down: each MCID kid must name marked content of its
stream (the page of /Pg, or the MCR's /Stm), under that stream's
/StructParents entry of the parent tree, which must lead back to the
element; each OBJR's object must carry a /StructParent whose entry is the
element. From the content up: every MCID of a page or form must have its
element in the parent tree, and every /StructParent(s) key an entry.
A line starting with BROKEN tells what does not resolve."""
import re
import sys

import pikepdf

pdf = pikepdf.open(sys.argv[1])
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
    except KeyError:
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
