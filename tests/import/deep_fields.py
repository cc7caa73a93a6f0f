#!/usr/bin/python3
"""Forms whose keys sit one, two and three levels above their widgets, and a
reader of the widgets as a viewer reads them.

usage: deep_fields.py make CASE OUT   one page with the form CASE (see FORMS)
       deep_fields.py check PDF       one line per widget:
           name|FT=..|V=..|Ff=..|MaxLen=..|Opt=..|CA=..|AS=..|TP=..|I=..|QV=..
           keys read through the widget's parents (FT, V, Ff, MaxLen, Opt),
           the widget's own /MK /CA, /MK /TP, /AS, /MK /I's stream data, and
           the value qpdf gives the widget's field
"""
import json
import os
import subprocess
import sys
import pikepdf
from pikepdf import Array, Dictionary, Name, String

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import inherited_fields  # noqa: E402
from inherited_fields import full_name, inherited, widgets  # noqa: E402

DA = String("/Helv 12 Tf 0 g")


class Form:
    def __init__(self):
        self.pdf = pikepdf.new()
        self.page = self.pdf.add_blank_page(page_size=(300, 400))
        self.fields = []
        self.widgets = []

    def node(self, parent=None, **keys):
        """A field dictionary; a top one joins /Fields, a kid its parent's /Kids."""
        d = self.pdf.make_indirect(Dictionary(**keys))
        if parent is None:
            self.fields.append(d)
        else:
            d.Parent = parent
            parent.Kids = Array(list(parent.get("/Kids", [])) + [d])
        return d

    def widget(self, rect, parent=None, **keys):
        w = self.node(parent, Type=Name.Annot, Subtype=Name.Widget, Rect=Array(rect), P=self.page.obj, F=4, **keys)
        self.widgets.append(w)
        return w

    def form_xobject(self, data, size=(20, 20)):
        return self.pdf.make_stream(data, Type=Name.XObject, Subtype=Name.Form, BBox=Array([0, 0, *size]))

    def save(self, out):
        self.page.Annots = Array(self.widgets)
        helv = self.pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica,
                                                 Encoding=Name.WinAnsiEncoding))
        self.pdf.Root.AcroForm = self.pdf.make_indirect(Dictionary(
            Fields=Array(self.fields), DA=DA, DR=Dictionary(Font=Dictionary(Helv=helv))))
        self.pdf.save(out)


def comb(f, y, levels):
    """AB12CD in a 180 pt comb of six cells; FT and Ff `levels` up from the
    widget (4: every key on the top parent of three levels)."""
    keys = dict(Ff=0x1000000, MaxLen=6, V=String("AB12CD"))
    rect = [20, y, 200, y + 24]
    if levels == 1:
        return f.widget(rect, T=String("comb1"), FT=Name.Tx, DA=DA, **keys)
    if levels == 2:
        return f.widget(rect, f.node(T=String("comb2"), FT=Name.Tx, DA=DA, **keys))
    if levels == 3:
        g = f.node(T=String("g_comb"), FT=Name.Tx, Ff=0x1000000, DA=DA)
        return f.widget(rect, f.node(g, T=String("comb"), MaxLen=6, V=String("AB12CD")))
    # Everything on the top parent of three levels.
    g = f.node(T=String("g_top"), FT=Name.Tx, DA=DA, **keys)
    return f.widget(rect, f.node(g, T=String("comb")))


def push_and_combo(f, deep):
    """g_push > push > widget and g_combo > combo > widget; /Ff on the top
    parent (deep) or on the middle one."""
    ff = lambda v: dict(Ff=v) if deep else {}
    mid = lambda v: {} if deep else dict(Ff=v)
    g_push = f.node(T=String("g_push"), FT=Name.Btn, DA=DA, **ff(65536))
    f.widget([20, 340, 160, 370], f.node(g_push, T=String("push"), **mid(65536)), MK=Dictionary(CA=String("Press")))
    g_combo = f.node(T=String("g_combo"), FT=Name.Ch, DA=DA, **ff(131072))
    combo = f.node(g_combo, T=String("combo"), Opt=Array([String("Apple"), String("Banana"), String("Cherry")]),
                   V=String("Banana"), **mid(131072))
    f.widget([20, 290, 160, 314], combo)


def radio_buttons(f, group, y, on):
    """Buttons /0 and /1 under group at height y, button `on` in its on state."""
    for i in range(2):
        states = Dictionary({"/%d" % i: f.form_xobject(b"0 g 4 4 12 12 re f"), "/Off": f.form_xobject(b"")})
        f.widget([20 + 30 * i, y, 40 + 30 * i, y + 20], group, AS=Name("/%d" % i) if i == on else Name.Off,
                 AP=Dictionary(N=states))


def radio(f):
    """dir: a radio group with export values North and South, buttons /0 and /1."""
    d = f.node(T=String("dir"), FT=Name.Btn, Ff=49152, V=Name("/0"),
               Opt=Array([String("North"), String("South")]))
    radio_buttons(f, d, 200, 0)


def lists(f):
    """g_list > list (/Opt) > widget, and a list at one level."""
    opts = lambda: Array([String("Apple"), String("Banana"), String("Cherry")])
    g = f.node(T=String("g_list"), FT=Name.Ch, DA=DA)
    f.widget([20, 100, 160, 160], f.node(g, T=String("list"), Opt=opts()))
    f.widget([170, 100, 290, 160], T=String("flat"), FT=Name.Ch, Opt=opts(), DA=DA)


def choices_up(f, levels):
    """A combo box (Banana) and a list (Cherry) whose /FT, /Ff and /Opt sit
    `levels` (2 or 3) above their widgets, the value on the field itself."""
    opts = lambda: Array([String("Apple"), String("Banana"), String("Cherry")])
    for name, ff, value, rect in (("combo", 131072, "Banana", [20, 290, 160, 314]),
                                  ("list", 0, "Cherry", [20, 200, 160, 260])):
        top = f.node(T=String("g_" + name), FT=Name.Ch, Ff=ff, Opt=opts(), DA=DA)
        mid = f.node(top, T=String("mid")) if levels == 3 else top
        f.widget(rect, f.node(mid, T=String(name), V=String(value)))


def typed_combo(f, levels):
    """An editable combo box whose text Typed is none of its options, on the
    field (1: field and widget in one) over a bare widget; /FT, /Ff and /Opt
    on the top of `levels`."""
    keys = dict(FT=Name.Ch, Ff=131072 | 262144, Opt=Array([String("Apple"), String("Banana")]), DA=DA)
    rect = [20, 290, 160, 314]
    if levels == 1:
        return f.widget(rect, T=String("combo"), V=String("Typed"), **keys)
    top = f.node(T=String("g_combo" if levels == 3 else "combo"), **keys)
    field = f.node(top, T=String("combo"), V=String("Typed")) if levels == 3 else top
    if levels == 2:
        field.V = String("Typed")
    return f.widget(rect, field)


def export_choices(f):
    """Options with export values: a combo box in one object, and a list
    whose /FT and /Opt sit two levels up (g_list.mid.list); both on A1."""
    opts = lambda: Array([Array([String("A1"), String("Apple")]), Array([String("B2"), String("Banana")])])
    f.widget([20, 300, 160, 324], T=String("combo"), FT=Name.Ch, Ff=131072, Opt=opts(), V=String("A1"), DA=DA)
    g = f.node(T=String("g_list"), FT=Name.Ch, Opt=opts(), DA=DA)
    f.widget([20, 200, 160, 260], f.node(f.node(g, T=String("mid")), T=String("list"), V=String("A1")))


def radio_up(f, levels):
    """dir (/V /1) over buttons /0 and /1, /FT /Btn and the radio flags
    `levels` (2 or 3) above the buttons."""
    top = f.node(T=String("g_dir"), FT=Name.Btn, Ff=49152)
    mid = f.node(top, T=String("mid")) if levels == 3 else top
    radio_buttons(f, f.node(mid, T=String("dir"), V=Name("/1")), 100, 1)


def trip(f):
    """trip (/FT /Tx) > city (Oslo) and date (May) > bare widgets; addr
    (Turin) over a bare widget."""
    t = f.node(T=String("trip"), FT=Name.Tx, DA=DA)
    f.widget([20, 340, 200, 364], f.node(t, T=String("city"), V=String("Oslo")))
    f.widget([20, 300, 200, 324], f.node(t, T=String("date"), V=String("May")))
    f.widget([20, 260, 200, 284], f.node(T=String("addr"), FT=Name.Tx, V=String("Turin"), DA=DA))


def mix(f, sub="widget"):
    """mix (/FT /Tx, Shared) over a bare widget and sub (Own): a widget with a
    name of its own, one with its own /FT too (typed), or a field over its
    own bare widget (field)."""
    m = f.node(T=String("mix"), FT=Name.Tx, V=String("Shared"), DA=DA)
    f.widget([20, 200, 200, 224], m)
    if sub == "field":
        f.widget([20, 160, 200, 184], f.node(m, T=String("sub"), V=String("Own")))
        return
    extra = dict(FT=Name.Tx) if sub == "typed" else {}
    f.widget([20, 160, 200, 184], m, T=String("sub"), V=String("Own"), **extra)


def choice_named(f):
    """pick (a combo box, Banana) over a bare widget and the named widgets a
    (Apple), b (Cherry) and d (no value of its own); lst (a list) over the
    named widget c (Banana)."""
    opts = lambda: Array([String("Apple"), String("Banana"), String("Cherry")])
    pick = f.node(T=String("pick"), FT=Name.Ch, Ff=131072, Opt=opts(), V=String("Banana"), DA=DA)
    f.widget([20, 350, 160, 370], pick)
    f.widget([20, 320, 160, 340], pick, T=String("a"), V=String("Apple"))
    f.widget([20, 290, 160, 310], pick, T=String("b"), V=String("Cherry"))
    f.widget([20, 260, 160, 280], pick, T=String("d"))
    f.widget([20, 180, 160, 240], f.node(T=String("lst"), FT=Name.Ch, Opt=opts(), DA=DA), T=String("c"),
             V=String("Banana"))


def choice_typed(f, named_first):
    """pick (an editable combo box) and lst (a multi-select list) whose /V
    (Zed, with Banana for the list) is no option, over bare widgets and the
    named widgets a (no value), b (Apple) and c (no value); a named widget
    or a bare one builds each parent."""
    opts = lambda: Array([String("Apple"), String("Banana"), String("Cherry")])
    pick = f.node(T=String("pick"), FT=Name.Ch, Ff=131072 | 262144, Opt=opts(), V=String("Zed"), DA=DA)
    lst = f.node(T=String("lst"), FT=Name.Ch, Ff=2097152, Opt=opts(), V=Array([String("Banana"), String("Zed")]),
                 DA=DA)
    bare = lambda: (f.widget([20, 350, 160, 370], pick), f.widget([170, 180, 290, 240], lst))
    if not named_first:
        bare()
    f.widget([20, 320, 160, 340], pick, T=String("a"))
    f.widget([20, 290, 160, 310], pick, T=String("b"), V=String("Apple"))
    f.widget([20, 180, 160, 240], lst, T=String("c"))
    if named_first:
        bare()


def dotted(f):
    """p > a.b (One), whose own name holds a dot, beside p2 > a > b (Two),
    and q.r (Three) at the top: each over a bare widget."""
    p = f.node(T=String("p"), FT=Name.Tx, DA=DA)
    f.widget([20, 340, 200, 364], f.node(p, T=String("a.b"), V=String("One")))
    p2 = f.node(T=String("p2"), FT=Name.Tx, DA=DA)
    f.widget([20, 300, 200, 324], f.node(f.node(p2, T=String("a")), T=String("b"), V=String("Two")))
    f.widget([20, 260, 200, 284], f.node(T=String("q.r"), FT=Name.Tx, V=String("Three"), DA=DA))


def checks(f):
    """c0 (/FT /Btn) over the named widgets a (on) and b (off)."""
    c0 = f.node(T=String("c0"), FT=Name.Btn)
    for i, (name, on) in enumerate((("a", True), ("b", False))):
        state = Name.On if on else Name.Off
        f.widget([20 + 30 * i, 60, 40 + 30 * i, 80], c0, T=String(name), V=state, AS=state,
                 AP=Dictionary(N=Dictionary(On=f.form_xobject(b"0 g 4 4 12 12 re f"), Off=f.form_xobject(b""))))


def icon(f, with_ap):
    """go: a push button whose /MK /I draws a red square, without or with an
    /AP drawing it."""
    x = f.form_xobject(b"1 0 0 rg 0 0 20 20 re f")
    keys = {}
    if with_ap:
        keys["AP"] = Dictionary(N=f.form_xobject(b"q 1 0 0 1 10 5 cm /X Do Q", (140, 30)))
        keys["AP"].N.Resources = Dictionary(XObject=Dictionary(X=x))
    f.widget([20, 340, 160, 370], T=String("go"), FT=Name.Btn, Ff=65536, DA=DA,
             MK=Dictionary(CA=String("Icon"), I=x, TP=1), **keys)


def twice(f):
    """A push button and a comb, each field and widget in one object."""
    f.widget([20, 340, 160, 370], T=String("go"), FT=Name.Btn, Ff=65536, DA=DA, MK=Dictionary(CA=String("Press")))
    comb(f, 250, 1)


def type_up(f, levels):
    """A text widget "deep" whose /FT and /V sit `levels` parents up, each
    parent named p."""
    top = f.node(T=String("p"), FT=Name.Tx, V=String("Far"), DA=DA)
    at = top
    for _ in range(levels - 1):
        at = f.node(at, T=String("p"))
    f.widget([20, 300, 160, 330], at, T=String("deep"))


FORMS = {
    "deep_types": lambda f: (push_and_combo(f, True), comb(f, 200, 3), comb(f, 150, 2), comb(f, 100, 4)),
    "middle_types": lambda f: (push_and_combo(f, False), comb(f, 200, 1)),
    "radio_lists": lambda f: (radio(f), lists(f)),
    "choices_up2": lambda f: choices_up(f, 2),
    "choices_up3": lambda f: choices_up(f, 3),
    "typed_combo1": lambda f: typed_combo(f, 1),
    "typed_combo2": lambda f: typed_combo(f, 2),
    "typed_combo3": lambda f: typed_combo(f, 3),
    "export_choices": export_choices,
    "radio_up2": lambda f: radio_up(f, 2),
    "radio_up3": lambda f: radio_up(f, 3),
    "trip": trip,
    "mix": mix,
    "mix_typed": lambda f: mix(f, "typed"),
    "mix_field": lambda f: mix(f, "field"),
    "checks": checks,
    "dotted": dotted,
    "choice_typed": lambda f: choice_typed(f, False),
    "choice_typed_named_first": lambda f: choice_typed(f, True),
    "choice_named": choice_named,
    "icon": lambda f: icon(f, False),
    "icon_ap": lambda f: icon(f, True),
    "twice": twice,
    "type_3_up": lambda f: type_up(f, 3),
    "type_32_up": lambda f: type_up(f, 32),
    "type_33_up": lambda f: type_up(f, 33),
}


def text(v):
    if isinstance(v, pikepdf.Stream):
        return v.read_bytes().decode("latin-1").strip()
    return inherited_fields.text(v)


def qpdf_values(path):
    """The value qpdf reads for each widget, by the widget's object."""
    report = json.loads(subprocess.run(["qpdf", "--json", "--json-key=acroform", path], check=True,
                                       capture_output=True, text=True).stdout)
    values = {}
    for field in report["acroform"]["fields"]:
        value = field.get("value")
        values[field["annotation"]["object"]] = value[2:] if isinstance(value, str) and value[1:2] == ":" else value
    return values


def check(path):
    qpdf = qpdf_values(path)
    for a in widgets(path):
        mk = a.get("/MK", Dictionary())
        items = [full_name(a)] + ["%s=%s" % (k[1:], text(inherited(a, k)))
                                  for k in ("/FT", "/V", "/Ff", "/MaxLen", "/Opt")]
        items += ["CA=" + text(mk.get("/CA")), "AS=" + text(a.get("/AS")), "TP=" + text(mk.get("/TP")),
                  "I=" + text(mk.get("/I")), "QV=" + text(qpdf.get("%d %d R" % a.objgen))]
        print("|".join(items))


if __name__ == "__main__":
    if sys.argv[1] == "make":
        f = Form()
        FORMS[sys.argv[2]](f)
        f.save(sys.argv[3])
    else:
        check(sys.argv[2])
