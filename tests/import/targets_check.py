"""Where the destinations of a written file lead, as a reader follows them.

Prints "links 1>3 ..." (every link of every page: its page and the page it
leads to, pages from 1, "-" for none), "outline Title>page, ...", "labels"
with every page's label, "open" with the open action's page, then a line
"xyz page x y height" for each /XYZ destination that leads to a page.
"""
import sys

import pikepdf

pdf = pikepdf.open(sys.argv[1])
index = {p.obj.objgen: i + 1 for i, p in enumerate(pdf.pages)}
xyz = []


def target(d):
    if d is None:
        return '-'
    if isinstance(d, pikepdf.Dictionary):
        d = d.get('/D')
    if not isinstance(d, pikepdf.Array) or not len(d):
        return '?'
    t = index.get(d[0].objgen, '?')
    # A null left or top keeps the reader's position.
    if t != '?' and len(d) >= 4 and d[1] == '/XYZ' and d[2] is not None and d[3] is not None:
        box = pdf.pages[t - 1].mediabox
        xyz.append('xyz %d %s %s %s' % (t, float(d[2]), float(d[3]), float(box[3]) - float(box[1])))
    return str(t)


links = []
rects = []
listed = {}
for i, p in enumerate(pdf.pages):
    for a in p.obj.get('/Annots', []):
        listed[a.objgen] = listed.get(a.objgen, 0) + 1
        if a.get('/Subtype') == '/Link':
            links.append('%d>%s' % (i + 1, target(a.get('/Dest', a.get('/A')))))
            rects.append('%d:%s' % (i + 1, ','.join('%g' % round(float(v), 2) for v in a.Rect)))
print('links', ' '.join(links))
with pdf.open_outline() as outline:
    print('outline', ', '.join('%s>%s' % (o.title, target(o.destination or o.action)) for o in outline.root))
print('labels', ' '.join(p.label for p in pdf.pages))
print('open', target(pdf.Root.get('/OpenAction')))
print('shared', sum(1 for n in listed.values() if n > 1))
print('rects', ' '.join(rects))
for line in xyz:
    print(line)
