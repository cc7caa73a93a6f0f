"""Compares text the engine walked on a page with pdftotext -raw of the
page: both NFKC-normalised, white space removed, and U+FFFD (pdftotext's
mark for a glyph without text) dropped.

Usage: page_text_check.py SOURCE.pdf PAGE ENGINE_TEXT.txt
Exit status 0 when they are equal, else 1 with where they part.
"""
import subprocess
import sys
import unicodedata


def canonical(text):
    text = unicodedata.normalize("NFKC", text)
    return "".join(c for c in text if not c.isspace() and c != "\ufffd" and unicodedata.category(c) not in ("Cc", "Cf"))


def main():
    source, page, engine_file = sys.argv[1], sys.argv[2], sys.argv[3]
    tool = subprocess.run(["pdftotext", "-raw", "-f", page, "-l", page, source, "-"],
                          check=True, capture_output=True).stdout.decode("utf-8")
    with open(engine_file, encoding="utf-8") as f:
        engine = f.read()
    a, b = canonical(tool), canonical(engine)
    if a == b:
        return 0
    i = next((k for k in range(min(len(a), len(b))) if a[k] != b[k]), min(len(a), len(b)))
    print(f"page {page}: pdftotext {len(a)} chars, engine {len(b)}; part at {i}:\n"
          f"  pdftotext: {a[max(0, i - 30):i + 30]!r}\n  engine:    {b[max(0, i - 30):i + 30]!r}")
    return 1


if __name__ == "__main__":
    sys.exit(main())
