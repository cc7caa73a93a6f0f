#!/usr/bin/python3
"""Forms whose fields keep /FT and their values on a parent over bare
widgets, as form editors store a field with several widgets.

usage: inherited_fields.py make OUT [DR]   DR: helv (default), none
       inherited_fields.py button OUT DR   a push button captioned Press without
           an appearance, its /DA font the form's DR font: helv, dejavu (TrueType
           with its program), odd (a Type 1 name without a program) or none
       inherited_fields.py check PDF       prints one line per widget:
           name|FT|V|DV|MaxLen|Ff|Opt      read through the widget's parents
"""
import sys
import pikepdf
from pikepdf import Array, Dictionary, Name, String


def make(out, dr):
    pdf = pikepdf.new()
    page = pdf.add_blank_page(page_size=(300, 300))
    helv = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica,
                                        Encoding=Name.WinAnsiEncoding))
    da = String("/Helv 10 Tf 0 g")

    def widget(rect, parent=None, **keys):
        w = Dictionary(Type=Name.Annot, Subtype=Name.Widget, Rect=Array(rect), P=page.obj, F=4, **keys)
        if parent is not None:
            w.Parent = parent
        return pdf.make_indirect(w)

    addr = pdf.make_indirect(Dictionary(T=String("addr"), FT=Name.Tx, V=String("Paris"), DV=String("Lyon"),
                                        MaxLen=20, DA=da))
    addr.Kids = Array([widget([20, 250, 140, 270], addr), widget([160, 250, 280, 270], addr)])
    fruit = pdf.make_indirect(Dictionary(T=String("fruit"), FT=Name.Ch, Ff=131072,
                                         Opt=Array([String("Apple"), String("Banana")]), V=String("Banana"), DA=da))
    fruit.Kids = Array([widget([20, 200, 140, 220], fruit)])
    on = pdf.make_stream(b"0 g 2 2 10 10 re f", Type=Name.XObject, Subtype=Name.Form, BBox=Array([0, 0, 14, 14]))
    off = pdf.make_stream(b"", Type=Name.XObject, Subtype=Name.Form, BBox=Array([0, 0, 14, 14]))
    agree = pdf.make_indirect(Dictionary(T=String("agree"), FT=Name.Btn, V=Name.Yes))
    agree.Kids = Array([widget([20, 150, 34, 164], agree, AS=Name.Yes,
                              AP=Dictionary(N=Dictionary(Yes=on, Off=off)))])
    name = widget([20, 100, 140, 120], None, T=String("name"), FT=Name.Tx, V=String("Jane"), DA=da)
    # The type two levels up: trip (/FT) over city (/V) over a bare widget.
    trip = pdf.make_indirect(Dictionary(T=String("trip"), FT=Name.Tx, DA=da))
    city = pdf.make_indirect(Dictionary(T=String("city"), Parent=trip, V=String("Oslo")))
    trip.Kids = Array([city])
    city.Kids = Array([widget([20, 50, 140, 70], city)])
    letters = pdf.make_indirect(Dictionary(T=String("letters"), FT=Name.Ch, Opt=Array([String(x) for x in "abc"]),
                                           V=String("b"), DA=da))
    letters.Kids = Array([widget([160, 180, 280, 230], letters)])
    go = pdf.make_indirect(Dictionary(T=String("go"), FT=Name.Btn, Ff=65536, DA=da))
    go.Kids = Array([widget([160, 130, 280, 160], go, MK=Dictionary(CA=String("Go")))])
    sign = pdf.make_indirect(Dictionary(T=String("sign"), FT=Name.Sig))
    sign.Kids = Array([widget([160, 80, 280, 120], sign)])
    fields = [addr, fruit, agree, name, trip, letters, go, sign]
    page.Annots = Array(list(addr.Kids) + list(fruit.Kids) + list(agree.Kids) + [name] + list(city.Kids) +
                        list(letters.Kids) + list(go.Kids) + list(sign.Kids))
    form = Dictionary(Fields=Array(fields), DA=String("/Helv 0 Tf 0 g"))
    if dr == "helv":
        form.DR = Dictionary(Font=Dictionary(Helv=helv))
    pdf.Root.AcroForm = pdf.make_indirect(form)
    pdf.save(out)


def button(out, dr):
    pdf = pikepdf.new()
    page = pdf.add_blank_page(page_size=(300, 300))
    fonts = {
        "helv": lambda: Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica),
        "odd": lambda: Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name("/Quirkyface-Regular"),
                                  FirstChar=32, LastChar=126, Widths=Array([600] * 95),
                                  FontDescriptor=pdf.make_indirect(Dictionary(
                                      Type=Name.FontDescriptor, FontName=Name("/Quirkyface-Regular"), Flags=32,
                                      FontBBox=Array([0, -200, 1000, 800]), ItalicAngle=0, Ascent=800,
                                      Descent=-200, CapHeight=700, StemV=80))),
        "dejavu": lambda: dejavu(pdf),
    }
    form = Dictionary(Fields=Array(), DA=String("/Helv 0 Tf 0 g"))
    if dr in fonts:
        form.DR = Dictionary(Font=Dictionary(Helv=pdf.make_indirect(fonts[dr]())))
    w = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Widget, Rect=Array([50, 150, 200, 190]),
                                     P=page.obj, F=4, T=String("go"), FT=Name.Btn, Ff=65536,
                                     DA=String("/Helv 12 Tf 0 g"), MK=Dictionary(CA=String("Press"))))
    form.Fields.append(w)
    page.Annots = Array([w])
    pdf.Root.AcroForm = pdf.make_indirect(form)
    pdf.save(out)


def dejavu(pdf):
    from fontTools.ttLib import TTFont
    path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
    face = TTFont(path)
    scale = 1000.0 / face["head"].unitsPerEm
    cmap = face.getBestCmap()
    widths = [round(face["hmtx"][cmap.get(c, ".notdef")][0] * scale) for c in range(32, 127)]
    program = pdf.make_stream(open(path, "rb").read())
    descriptor = Dictionary(Type=Name.FontDescriptor, FontName=Name("/DejaVuSans"), Flags=32,
                            FontBBox=Array([-1021, -463, 1793, 1232]), ItalicAngle=0, Ascent=928,
                            Descent=-236, CapHeight=729, StemV=80, FontFile2=program)
    return Dictionary(Type=Name.Font, Subtype=Name.TrueType, BaseFont=Name("/DejaVuSans"), FirstChar=32,
                      LastChar=126, Widths=Array(widths), Encoding=Name.WinAnsiEncoding,
                      FontDescriptor=pdf.make_indirect(descriptor))


def inherited(obj, key):
    seen = 0
    while obj is not None and seen < 64:
        if key in obj:
            return obj[key]
        obj = obj.get("/Parent")
        seen += 1
    return None


def text(v):
    if v is None:
        return ""
    if isinstance(v, pikepdf.Array):
        return ",".join(text(x) for x in v)
    return str(v)


def full_name(obj):
    parts = []
    while obj is not None and len(parts) < 64:
        if "/T" in obj:
            parts.append(str(obj.T))
        obj = obj.get("/Parent")
    return ".".join(reversed(parts))


def widgets(path):
    """The widget annotations of the file, page by page."""
    pdf = pikepdf.open(path)
    for page in pdf.pages:
        for a in page.get("/Annots", []):
            if a.get("/Subtype") == Name.Widget:
                yield a


def check(path):
    for a in widgets(path):
        print("|".join([full_name(a)] + [text(inherited(a, k)) for k in ("/FT", "/V", "/DV", "/MaxLen", "/Ff", "/Opt")]))


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else "helv")
    elif sys.argv[1] == "button":
        button(sys.argv[2], sys.argv[3])
    else:
        check(sys.argv[2])
