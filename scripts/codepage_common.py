"""What the table generators share: glibc's iconv through ctypes, the one
code point it gives for a byte sequence, and the writing of a 256-value
table."""
import ctypes
import ctypes.util
import sys

libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
libc.iconv_open.restype = ctypes.c_void_p
libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
libc.iconv.restype = ctypes.c_size_t
libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p),
                       ctypes.POINTER(ctypes.c_size_t), ctypes.POINTER(ctypes.c_char_p),
                       ctypes.POINTER(ctypes.c_size_t)]
FAILED = ctypes.c_size_t(-1).value
_open = {}


def decode(charset, data, width=4):
    """The one code point iconv gives for data as one UTF-32 (width 4) or
    UTF-16 (width 2) unit, or 0 (none, several, error)."""
    cd = _open.get((charset, width))
    if cd is None:
        cd = libc.iconv_open(b"UTF-32BE" if width == 4 else b"UTF-16BE", charset.encode())
        if cd in (None, FAILED):
            sys.exit("iconv has no " + charset)
        _open[(charset, width)] = cd
    libc.iconv(cd, None, None, None, None)
    src = ctypes.create_string_buffer(data, len(data))
    out = ctypes.create_string_buffer(32)
    pin, pout = ctypes.c_char_p(ctypes.addressof(src)), ctypes.c_char_p(ctypes.addressof(out))
    nin, nout = ctypes.c_size_t(len(data)), ctypes.c_size_t(32)
    if libc.iconv(cd, ctypes.byref(pin), ctypes.byref(nin), ctypes.byref(pout),
                  ctypes.byref(nout)) == FAILED or nin.value:
        return 0
    # Flush what a combining-aware decoder keeps back.
    libc.iconv(cd, None, None, ctypes.byref(pout), ctypes.byref(nout))
    got = out.raw[:32 - nout.value]
    return int.from_bytes(got, "big") if len(got) == width else 0


def write_hex_rows(out, values, indent):
    """values as C hex literals, 16 to a line."""
    for i in range(0, len(values), 16):
        out.write(indent + ", ".join("0x%04X" % v for v in values[i:i + 16]) + ",\n")
