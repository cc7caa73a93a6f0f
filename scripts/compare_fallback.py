#!/usr/bin/python3
"""Compares printed pages drawn as vectors with the same pages drawn as the
whole-page bitmap.

Every metafile of a folder is printed twice through the engine's exports,
as a print job prints it (A4, turned when wider than high): once with flag
0x2000000 (vectors, never the bitmap) and once forced to the bitmap (a
SETROP2 record added before the EOF record). Both are rendered with
pdftoppm (gray, no antialiasing) and compared:

  mad   the mean absolute difference of the gray pixels (0 to 255)
  ink   the block ink difference: ink summed over 16-pixel blocks,
        |ink A - ink B| summed over all blocks, divided by the larger ink
        total (0 equal, about 1 unrelated)

Where LibreOffice is installed (and --reference is given) each page is also
compared with its rendering of the metafile, an independent reference that
centres the picture on an A4 page.

Pages are split into shards (--shard i --shards n); --summarize reads the
per-page tables of all shards and checks the median and the 80th
percentile of the block ink differences.
"""

import argparse
import ctypes
import math
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np

JOB_FLAGS = 0x1004  # the print job's conversion flags
NO_BITMAP = 0x2000000
EMR_EOF = 14
EMR_SETROP2 = 20
R2_XORPEN = 7


class TRectL(ctypes.Structure):
    _fields_ = [("left", ctypes.c_int32), ("top", ctypes.c_int32), ("right", ctypes.c_int32),
                ("bottom", ctypes.c_int32)]


class Engine:
    def __init__(self, path):
        lib = ctypes.CDLL(path)
        p = ctypes.c_void_p
        i32 = ctypes.c_int32
        d = ctypes.c_double
        self.new = lib.pdfNewPDF
        self.new.restype = p
        self.new.argtypes = []
        sigs = {
            "pdfDeletePDF": [p], "pdfSetResolution": [p, i32], "pdfSetMetaConvFlags": [p, ctypes.c_uint32],
            "pdfSetPageCoords": [p, i32], "pdfCreateNewPDFA": [p, ctypes.c_char_p], "pdfAppend": [p],
            "pdfEndPage": [p], "pdfCloseFile": [p], "pdfSetOrientationEx": [p, i32],
            "pdfGetLogMetafileSize": [p, ctypes.c_char_p, ctypes.POINTER(TRectL)],
            "pdfInsertMetafile": [p, ctypes.c_char_p, d, d, d, d],
        }
        for name, args in sigs.items():
            f = getattr(lib, name)
            f.argtypes = args
            f.restype = i32
            setattr(self, name, f)
        for name in ("pdfGetPageWidth", "pdfGetPageHeight"):
            f = getattr(lib, name)
            f.argtypes = [p]
            f.restype = d
            setattr(self, name, f)

    def print_page(self, emf, pdf_path, flags, resolution):
        """One metafile as a job of its own; the insert's result."""
        pdf = self.new()
        try:
            self.pdfSetResolution(pdf, resolution)
            self.pdfSetMetaConvFlags(pdf, flags)
            self.pdfSetPageCoords(pdf, 1)
            if not self.pdfCreateNewPDFA(pdf, os.fsencode(pdf_path)):
                raise RuntimeError("cannot create " + pdf_path)
            self.pdfAppend(pdf)
            rect = TRectL()
            self.pdfGetLogMetafileSize(pdf, os.fsencode(emf), ctypes.byref(rect))
            self.pdfSetOrientationEx(pdf, 90 if rect.right >= rect.bottom else 0)
            w, h = self.pdfGetPageWidth(pdf), self.pdfGetPageHeight(pdf)
            r = self.pdfInsertMetafile(pdf, os.fsencode(emf), 0, 0, w, h)
            self.pdfEndPage(pdf)
            if not self.pdfCloseFile(pdf):
                raise RuntimeError("cannot write " + pdf_path)
            return r
        finally:
            self.pdfDeletePDF(pdf)


def force_bitmap(data):
    """The metafile with a SETROP2 record (XOR pen) before its EOF record."""
    rop = (EMR_SETROP2).to_bytes(4, "little") + (12).to_bytes(4, "little") + R2_XORPEN.to_bytes(4, "little")
    pos = int.from_bytes(data[4:8], "little") if len(data) >= 8 else len(data)
    while 8 <= pos + 8 <= len(data):
        kind = int.from_bytes(data[pos:pos + 4], "little")
        size = int.from_bytes(data[pos + 4:pos + 8], "little")
        if kind == EMR_EOF or size < 8 or pos + size > len(data):
            break
        pos += size
    return data[:pos] + rop + data[pos:]


def render(pdf, prefix, dpi):
    subprocess.run(["pdftoppm", "-r", str(dpi), "-gray", "-aa", "no", "-aaVector", "no", "-f", "1", "-l", "1",
                    "-singlefile", pdf, prefix], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return read_pnm(prefix + ".pgm")


def read_pnm(path):
    """A binary PGM (rows x columns) or PPM (rows x columns x 3) as an array."""
    with open(path, "rb") as f:
        raw = f.read()
    # Header: magic, width, height, maximum, then the bytes.
    fields, pos = [], 0
    while len(fields) < 4:
        while raw[pos:pos + 1].isspace():
            pos += 1
        if raw[pos:pos + 1] == b"#":
            pos = raw.index(b"\n", pos) + 1
            continue
        end = pos
        while not raw[end:end + 1].isspace():
            end += 1
        fields.append(raw[pos:end])
        pos = end
    w, h = int(fields[1]), int(fields[2])
    shape = (h, w, 3) if fields[0] == b"P6" else (h, w)
    count = h * w * (3 if fields[0] == b"P6" else 1)
    return np.frombuffer(raw, dtype=np.uint8, count=count, offset=pos + 1).reshape(shape)


def compare(a, b, block=16):
    """(mean absolute difference, block ink difference) of two gray pages."""
    h, w = min(a.shape[0], b.shape[0]), min(a.shape[1], b.shape[1])
    a = a[:h, :w].astype(np.int32)
    b = b[:h, :w].astype(np.int32)
    mad = float(np.abs(a - b).mean()) if h and w else 0.0
    hb, wb = h // block * block, w // block * block

    def ink(page):
        dark = (255 - page[:hb, :wb]).astype(np.float64)
        return dark.reshape(hb // block, block, wb // block, block).sum(axis=(1, 3))

    ia, ib = ink(a), ink(b)
    total = max(ia.sum(), ib.sum())
    return mad, float(np.abs(ia - ib).sum() / total) if total > 0 else 0.0


def reference(emf, work, dpi):
    """LibreOffice's rendering of the metafile, or None."""
    office = shutil.which("soffice")
    if not office:
        return None
    out = os.path.join(work, "office")
    os.makedirs(out, exist_ok=True)
    profile = "file://" + os.path.join(work, "office-profile")
    subprocess.run([office, "-env:UserInstallation=" + profile, "--headless", "--convert-to", "pdf", "--outdir", out,
                    emf], check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    pdf = os.path.join(out, os.path.splitext(os.path.basename(emf))[0] + ".pdf")
    return render(pdf, os.path.join(work, "office-page"), dpi) if os.path.exists(pdf) else None


class PreloadedEngine:
    """Prints pages through a child process that loads the library after the
    sanitizer run time (--preload), so that rendering and comparing run at
    full speed outside it."""

    def __init__(self, library, preload):
        env = dict(os.environ, LD_PRELOAD=preload)
        self.child = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--serve", "--library", library],
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, text=True)

    def print_page(self, emf, pdf_path, flags, resolution):
        self.child.stdin.write("%s\t%s\t%d\t%d\n" % (emf, pdf_path, flags, resolution))
        self.child.stdin.flush()
        line = self.child.stdout.readline()
        if not line:
            raise RuntimeError("the printing process ended (status %s)" % self.child.wait())
        return int(line)

    def close(self):
        self.child.stdin.close()
        if self.child.wait() != 0:
            raise RuntimeError("the printing process failed with status %d" % self.child.returncode)


def serve(args):
    """The child of PreloadedEngine: one page per line of standard input."""
    engine = Engine(args.library)
    for line in sys.stdin:
        emf, pdf_path, flags, resolution = line.rstrip("\n").split("\t")
        print(engine.print_page(emf, pdf_path, int(flags), int(resolution)), flush=True)
    return 0


def measure(args):
    engine = PreloadedEngine(args.library, args.preload) if args.preload else Engine(args.library)
    names = sorted(n for n in os.listdir(args.corpus) if n.lower().endswith(".emf"))
    names = names[args.shard::args.shards]
    rows = []
    with tempfile.TemporaryDirectory() as work:
        for name in names:
            emf = os.path.join(args.corpus, name)
            forced = os.path.join(work, "forced.emf")
            with open(emf, "rb") as f, open(forced, "wb") as g:
                g.write(force_bitmap(f.read()))
            vector_pdf, bitmap_pdf = os.path.join(work, "vector.pdf"), os.path.join(work, "bitmap.pdf")
            rv = engine.print_page(emf, vector_pdf, JOB_FLAGS | NO_BITMAP, args.resolution)
            rb = engine.print_page(forced, bitmap_pdf, JOB_FLAGS, args.resolution)
            vector = render(vector_pdf, os.path.join(work, "vector"), args.dpi)
            bitmap = render(bitmap_pdf, os.path.join(work, "bitmap"), args.dpi)
            mad, ink = compare(vector, bitmap)
            row = [name, "%.3f" % mad, "%.4f" % ink, str(rv), str(rb)]
            if args.reference:
                ref = reference(emf, work, args.dpi)
                if ref is not None:
                    row += ["%.4f" % compare(ref, vector)[1], "%.4f" % compare(ref, bitmap)[1]]
            rows.append(row)
            print("\t".join(row), flush=True)
    if args.preload:
        engine.close()
    if args.table:
        with open(args.table, "w") as f:
            for row in rows:
                f.write("\t".join(row) + "\n")
    return 0


def percentile(values, share):
    """The value that share of the sorted values do not exceed."""
    ordered = sorted(values)
    return ordered[max(0, math.ceil(share * len(ordered)) - 1)]


def summarize(args):
    rows = []
    for path in args.summarize:
        with open(path) as f:
            rows += [line.rstrip("\n").split("\t") for line in f if line.strip()]
    if not rows:
        print("no pages measured")
        return 1
    inks = [float(r[2]) for r in rows]
    median, p80 = percentile(inks, 0.5), percentile(inks, 0.8)
    print("pages %d  median block ink difference %.4f  80th percentile %.4f" % (len(rows), median, p80))
    known = {}
    if args.beyond:
        with open(args.beyond) as f:
            for line in f:
                line = line.strip()
                if line and not line.startswith("#"):
                    page, _, reason = line.partition(" ")
                    known[page] = reason.strip()
    failed = False
    for r in sorted(rows, key=lambda r: -float(r[2])):
        if float(r[2]) > args.max_p80:
            reason = known.get(r[0])
            print("beyond %.2f: %s %s  %s" % (args.max_p80, r[0], r[2], reason or "(no reason listed)"))
            if reason is None and args.beyond:
                failed = True
        if int(r[4]) != 0 or int(r[3]) != 1:
            print("insert result: %s vector %s bitmap %s" % (r[0], r[3], r[4]))
            failed = True
    if median > args.max_median or p80 > args.max_p80:
        print("the median must stay at %.2f or less and the 80th percentile at %.2f or less"
              % (args.max_median, args.max_p80))
        failed = True
    return 1 if failed else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--library", help="path of libzizi.so")
    parser.add_argument("--corpus", help="folder of .emf files")
    parser.add_argument("--resolution", type=int, default=150, help="the document's bitmap resolution")
    parser.add_argument("--dpi", type=int, default=150, help="rendering resolution")
    parser.add_argument("--shard", type=int, default=0)
    parser.add_argument("--shards", type=int, default=1)
    parser.add_argument("--table", help="write the per-page table here")
    parser.add_argument("--reference", action="store_true", help="also compare with LibreOffice's rendering")
    parser.add_argument("--summarize", nargs="+", help="per-page tables to summarize and check")
    parser.add_argument("--beyond", help="pages allowed beyond the 80th percentile limit, one per line with a reason")
    parser.add_argument("--max-median", type=float, default=0.25)
    parser.add_argument("--max-p80", type=float, default=0.35)
    parser.add_argument("--preload", help="sanitizer run time the library needs loaded first")
    parser.add_argument("--serve", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.summarize:
        return summarize(args)
    if args.serve:
        return serve(args)
    if not args.library or not args.corpus:
        parser.error("--library and --corpus are needed to measure")
    return measure(args)


if __name__ == "__main__":
    sys.exit(main())
