"""Reads the marked content of a file's pages, the forms they draw and
their annotations' appearances with pikepdf, and prints sorted lines:

  UNRESOLVED <stream> <name>      a BDC or DP names a property list its
                                  /Properties does not hold
  <stream> <tag> <key> <value>    a key of each property list a BDC or DP
                                  gives (named or inline), for /Lang,
                                  /ActualText, /Alt and /MCID
  MISSING MCID <stream> <n>       the structure tree gives MCID n for a
                                  stream whose content carries no such MCID
  DUPLICATE MCID <stream> <n>     the stream marks MCID n twice
"""
import sys

import pikepdf

pdf = pikepdf.open(sys.argv[1])
lines = []
carried = {}  # stream objgen -> MCIDs its content carries
names = {}    # stream objgen -> a name for the lines


def walk(owner, label, resources, seen):
    if owner.objgen in seen:
        return
    seen.add(owner.objgen)
    names[owner.objgen] = label
    marks = carried.setdefault(owner.objgen, set())
    properties = resources.get('/Properties', {}) if resources is not None else {}
    xobjects = resources.get('/XObject', {}) if resources is not None else {}
    for operands, op in pikepdf.parse_content_stream(owner):
        op = str(op)
        if op in ('BDC', 'DP') and len(operands) == 2:
            tag, value = str(operands[0]).lstrip('/'), operands[1]
            if isinstance(value, pikepdf.Name):
                if str(value) not in properties:
                    lines.append('UNRESOLVED %s %s' % (label, value))
                    continue
                value = properties[str(value)]
            if not isinstance(value, pikepdf.Dictionary):
                continue
            for key in ('/Lang', '/ActualText', '/Alt', '/MCID'):
                if key in value:
                    lines.append('%s %s %s %s' % (label, tag, key.lstrip('/'), value[key]))
            if '/MCID' in value:
                if int(value.MCID) in marks:
                    lines.append('DUPLICATE MCID %s %d' % (label, int(value.MCID)))
                marks.add(int(value.MCID))
        elif op == 'Do' and str(operands[0]) in xobjects:
            x = xobjects[str(operands[0])]
            if x.get('/Subtype') == '/Form':
                walk(x, label + ' form' + str(operands[0]), x.get('/Resources'), seen)


seen = set()
for n, page in enumerate(pdf.pages, 1):
    walk(page.obj, 'page%d' % n, page.obj.get('/Resources'), seen)
    for a in page.obj.get('/Annots', []):
        ap = a.get('/AP', {}).get('/N')
        if isinstance(ap, pikepdf.Stream):
            walk(ap, 'page%d annot' % n, ap.get('/Resources'), seen)

root = pdf.Root.get('/StructTreeRoot')
work = [root] if root is not None else []
visited = set()
while work:
    e = work.pop()
    if not isinstance(e, pikepdf.Dictionary):
        continue
    if e.is_indirect:
        if e.objgen in visited:
            continue
        visited.add(e.objgen)
    k = e.get('/K')
    for kid in [] if k is None else list(k) if isinstance(k, pikepdf.Array) else [k]:
        if isinstance(kid, int):
            owner, mcid = e.get('/Pg'), int(kid)
        elif isinstance(kid, pikepdf.Dictionary) and kid.get('/Type') == '/MCR':
            owner, mcid = kid.get('/Stm', kid.get('/Pg', e.get('/Pg'))), int(kid.MCID)
        else:
            work.append(kid)
            continue
        if owner is None or mcid not in carried.get(owner.objgen, set()):
            where = names.get(owner.objgen, 'unknown') if owner is not None else 'none'
            lines.append('MISSING MCID %s %d' % (where, mcid))

print('\n'.join(sorted(lines)))
