#!/usr/bin/python3
"""Forms whose keys sit on a chain of named fields c > b > a over a bare
widget, at the level a case names, and a reader of the written widgets.

usage: high_keys.py make CASE OUT    one 300 x 400 page with the form CASE
       high_keys.py check PDF        one line per widget:
           name|FT=..|V=..|DV=..|Ff=..|DA=..|Q=..|MaxLen=..|Opt=<count>:<first>..<last>|AS=..
           keys read through the widget's parents as a viewer reads them
       high_keys.py opts PDF         how many dictionaries of the file hold /Opt
CASE is KIND_LEVEL: KIND one of the makers below, LEVEL the field that holds
the keys (a, b or c; for combo boxes "own": b over a widget with its own /T
a, "aw": that widget itself); "an", "bn" or "cn": the same without a /T on b.
"""
import os
import sys
import pikepdf
from pikepdf import Array, Dictionary, Name, String

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from deep_fields import Form  # noqa: E402
from inherited_fields import full_name, inherited, text, widgets  # noqa: E402

FRUIT = ["Apple", "Banana", "Cherry"]


# With a level such as "cn", b has no /T: the field is named c.a.
NAMELESS = False


def middle(f, c, **keys):
    return f.node(c, **keys) if NAMELESS else f.node(c, T=String("b"), **keys)


def chain(f, level, keys, widget_keys, rect, named_widget=False, extra=None):
    """c > b > a > widget, `keys` on the field named by level; with
    named_widget, a is the widget itself (field and widget in one)."""
    extra = extra or {}
    on = lambda name: dict(keys, **extra.get(name, {})) if name == level else extra.get(name, {})
    c = f.node(T=String("c"), **on("c"))
    b = middle(f, c, **on("b"))
    if named_widget:
        return f.widget(rect, b, T=String("a"), **on("a"), **widget_keys)
    a = f.node(b, T=String("a"), **on("a"))
    return f.widget(rect, a, **widget_keys)


def opts(names):
    return Array([String(n) for n in names])


def combo(f, level, dv=False):
    """A combo box on Banana: its keys on level."""
    keys = dict(FT=Name.Ch, Ff=131072, Opt=opts(FRUIT), V=String("Banana"))
    if dv:
        keys["DV"] = String("Apple")
    where = {"own": "b", "aw": "a"}.get(level, level)
    chain(f, where, keys, {}, [20, 300, 200, 324], named_widget=level in ("own", "aw"))


def list_box(f, level, dv=False):
    """A list on Cherry, 180 x 60: its keys on level."""
    keys = dict(FT=Name.Ch, Opt=opts(FRUIT), V=String("Cherry"))
    if dv:
        keys["DV"] = String("Apple")
    chain(f, level, keys, {}, [20, 200, 200, 260])


def states(f, on="Yes"):
    return Dictionary(N=Dictionary({"/" + on: f.form_xobject(b"0 g 4 4 12 12 re f"), "/Off": f.form_xobject(b"")}))


def box(f, level, ticked, dv=False):
    """A check box (/FT /Btn and /V on level) over a widget in the same state."""
    state = Name.Yes if ticked else Name.Off
    keys = dict(FT=Name.Btn, V=state)
    if dv:
        keys["DV"] = Name.Yes
    chain(f, level, keys, dict(AS=state, AP=states(f)), [20, 300, 40, 320])


def comb(f, level):
    """AB12CD in a 180 x 20 comb of six cells: its keys on level."""
    keys = dict(FT=Name.Tx, Ff=0x1000000, MaxLen=6, V=String("AB12CD"))
    chain(f, level, keys, {}, [20, 300, 200, 320])


def radio(f, level, value_up=False):
    """a over buttons /0 (on) and /1; /FT /Btn and the radio flags on level,
    the value on a (with value_up, on level too)."""
    extra = {"a": {} if value_up else dict(V=Name("/0"))}
    keys = dict(FT=Name.Btn, Ff=49152, **(dict(V=Name("/0")) if value_up else {}))
    c = f.node(T=String("c"), **(keys if level == "c" else {}))
    b = middle(f, c, **(keys if level == "b" else {}))
    a = f.node(b, T=String("a"), **(dict(keys, **extra["a"]) if level == "a" else extra["a"]))
    for i in range(2):
        f.widget([20 + 30 * i, 200, 40 + 30 * i, 220], a, AS=Name("/%d" % i) if i == 0 else Name.Off,
                 AP=states(f, str(i)))


def text_field(f, level, key):
    """Hello in a 180 x 20 text field at x 20 (/FT /Tx and /V on a); key
    (da: /DA red 9 pt, q: /Q 1) on level."""
    extra = {"da": dict(DA=String("/Helv 9 Tf 1 0 0 rg")), "q": dict(Q=1)}[key]
    c = f.node(T=String("c"), **(extra if level == "c" else {}))
    b = middle(f, c, **(extra if level == "b" else {}))
    a = f.node(b, T=String("a"), FT=Name.Tx, V=String("Hello"), **(extra if level == "a" else {}))
    f.widget([20, 300, 200, 320], a)


def radio_size(f, _level):
    """size (/V /L /DV /L) over buttons /S, /M and /L at one level, as an
    office suite writes a radio group."""
    size = f.node(T=String("size"), FT=Name.Btn, Ff=49152, V=Name.L, DV=Name.L)
    for i, s in enumerate("SML"):
        f.widget([20 + 30 * i, 100, 40 + 30 * i, 120], size, AS=Name("/" + s) if s == "L" else Name.Off,
                 AP=states(f, s))


def nameless(f, _level):
    """c > (a field without /T) > a (/FT /Tx, Hello) > widget."""
    c = f.node(T=String("c"))
    mid = f.node(c)
    a = f.node(mid, T=String("a"), FT=Name.Tx, V=String("Hello"))
    f.widget([20, 300, 200, 320], a)


# Keys on c above the field b that names the type: (keys on c, keys on b,
# keys on a, rect).
ABOVE = {
    "text": (dict(V=String("Hello")), dict(FT=Name.Tx), {}, [20, 300, 200, 320]),
    "combo": (dict(V=String("Banana"), DV=String("Apple")), dict(FT=Name.Ch, Ff=131072, Opt=opts(FRUIT)), {},
              [20, 300, 200, 324]),
    "opt": (dict(Opt=opts(FRUIT)), dict(FT=Name.Ch, Ff=131072), dict(V=String("Banana")), [20, 300, 200, 324]),
    "comb": (dict(MaxLen=6), dict(FT=Name.Tx, Ff=0x1000000), dict(V=String("AB12CD")), [20, 300, 200, 320]),
}


def above(f, kind):
    """A field whose keys sit on c, above b that holds /FT (ABOVE)."""
    on_c, on_b, on_a, rect = ABOVE[kind]
    c = f.node(T=String("c"), **on_c)
    b = f.node(c, T=String("b"), **on_b)
    f.widget(rect, f.node(b, T=String("a"), **on_a))


def above_box(f, _level):
    """A ticked box: /V /Yes and /DV /Yes on c, /FT /Btn on b."""
    c = f.node(T=String("c"), V=Name.Yes, DV=Name.Yes)
    b = f.node(c, T=String("b"), FT=Name.Btn)
    f.widget([20, 300, 40, 320], f.node(b, T=String("a")), AS=Name.Yes, AP=states(f))


def named_box(f, level):
    """b (/FT /Btn, /V as level: on or off) over its only kid, a widget with
    the name a and no /V of its own, in b's state."""
    state = Name.Yes if level == "on" else Name.Off
    c = f.node(T=String("c"))
    b = f.node(c, T=String("b"), FT=Name.Btn, V=state)
    f.widget([20, 300, 40, 320], b, T=String("a"), AS=state, AP=states(f))


def shared(f, _level):
    """top (a combo box of the three fruits) over fields k0, k1, k2, each
    choosing one fruit in turn over a bare widget."""
    top = f.node(T=String("top"), FT=Name.Ch, Ff=131072, Opt=opts(FRUIT))
    for k, fruit in enumerate(FRUIT):
        f.widget([20, 300 - 30 * k, 200, 324 - 30 * k], f.node(top, T=String("k%d" % k), V=String(fruit)))


def list_multi(f, level):
    """A multiple-selection list (180 x 60) whose /FT, /Ff and /Opt sit on
    c; level "b": b chooses Apple and Cherry, "none": nothing chosen."""
    b_keys = dict(V=Array([String("Apple"), String("Cherry")])) if level == "b" else {}
    chain(f, "c", dict(FT=Name.Ch, Ff=0x200000, Opt=opts(FRUIT)), {}, [20, 200, 200, 260],
          extra={"b": b_keys})


def many(f, kids):
    """top (a combo box of 3000 options) over `kids` fields, each choosing
    one option over a bare widget."""
    top = f.node(T=String("top"), FT=Name.Ch, Ff=131072, Opt=opts("Option %04d" % i for i in range(3000)))
    for k in range(kids):
        kid = f.node(top, T=String("k%d" % k), V=String("Option %04d" % (k * 7 % 3000)))
        y = 380 - (k % 30) * 12
        f.widget([10 + (k // 30) * 29, y - 10, 38 + (k // 30) * 29, y], kid)


MAKERS = {
    "combo": combo,
    "combodv": lambda f, level: combo(f, level, True),
    "list": list_box,
    "listdv": lambda f, level: list_box(f, level, True),
    "ticked": lambda f, level: box(f, level, True),
    "ticked_dv": lambda f, level: box(f, level, True, True),
    "unticked": lambda f, level: box(f, level, False),
    "comb": comb,
    "radio": radio,
    "radiov": lambda f, level: radio(f, level, True),
    "da": lambda f, level: text_field(f, level, "da"),
    "q": lambda f, level: text_field(f, level, "q"),
    "size": radio_size,
    "nameless": nameless,
    "many": lambda f, level: many(f, int(level)),
    "above": lambda f, level: above(f, level),
    "abovebox": above_box,
    "namedbox": named_box,
    "shared": shared,
    "listmulti": list_multi,
}


def check(path):
    for a in widgets(path):
        items = [full_name(a)]
        items += ["%s=%s" % (k[1:], text(inherited(a, k))) for k in ("/FT", "/V", "/DV", "/Ff", "/DA", "/Q", "/MaxLen")]
        o = inherited(a, "/Opt")
        items.append("Opt=" + ("%d:%s..%s" % (len(o), text(o[0]), text(o[len(o) - 1])) if o else ""))
        items.append("AS=" + text(a.get("/AS")))
        print("|".join(items))


def count_opts(path):
    pdf = pikepdf.open(path)
    print(sum(1 for o in pdf.objects if isinstance(o, pikepdf.Dictionary) and "/Opt" in o))


if __name__ == "__main__":
    if sys.argv[1] == "opts":
        count_opts(sys.argv[2])
    elif sys.argv[1] == "make":
        kind, level = sys.argv[2].rsplit("_", 1)
        if len(level) == 2 and level.endswith("n"):
            NAMELESS, level = True, level[0]
        form = Form()
        MAKERS[kind](form, level)
        form.save(sys.argv[3])
    else:
        check(sys.argv[2])
