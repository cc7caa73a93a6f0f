#!/usr/bin/python3
"""Writes a flat OpenDocument drawing (A4) with a line of text and a 64 x 48
RGBA picture: its left half fully transparent over hidden red, its top right
quarter half-transparent green, its bottom right quarter opaque blue.

Usage: transparent_picture_page.py OUT.fodg
"""
import base64
import struct
import sys
import zlib

TEXT = "Quarterly harbour report"


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def pixel(x, y):
    if x < 32:
        return (255, 0, 0, 0)
    if y < 24:
        return (0, 128, 0, 128)
    return (0, 0, 255, 255)


def picture(w=64, h=48):
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(w)) for y in range(h))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


DOCUMENT = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.graphics">
<office:automatic-styles>
<style:style style:name="gr1" style:family="graphic"><style:graphic-properties draw:stroke="none" draw:fill="none"/></style:style>
<style:style style:name="P1" style:family="paragraph"><style:text-properties fo:font-size="18pt" style:font-name="Liberation Sans" fo:font-family="'Liberation Sans'"/></style:style>
</office:automatic-styles>
<office:body><office:drawing><draw:page draw:name="page1">
<draw:frame draw:style-name="gr1" svg:x="2cm" svg:y="2cm" svg:width="12cm" svg:height="1.5cm"><draw:text-box><text:p text:style-name="P1">{text}</text:p></draw:text-box></draw:frame>
<draw:frame draw:style-name="gr1" svg:x="2cm" svg:y="5cm" svg:width="8cm" svg:height="6cm"><draw:image><office:binary-data>{picture}</office:binary-data></draw:image></draw:frame>
</draw:page></office:drawing></office:body></office:document>
"""

if __name__ == "__main__":
    with open(sys.argv[1], "w", encoding="utf-8") as out:
        out.write(DOCUMENT.format(text=TEXT, picture=base64.b64encode(picture()).decode()))
