#!/usr/bin/python3
"""Prints the text of the X server's PRIMARY selection (what is selected in
the program that owns it), asking its owner through libX11.

usage: x_selection.py SECONDS

Ends with 1, printing nothing, when no program owns the selection or its
owner does not answer within SECONDS. The owner answers from its event
loop, after the events sent to it before the request: an answer also says
that the program has taken the keys typed before.
"""
import ctypes
import select
import sys
import time

SELECTION_NOTIFY = 31
ANY_PROPERTY_TYPE = 0
NONE = 0


class SelectionEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("requestor", ctypes.c_ulong), ("selection", ctypes.c_ulong),
                ("target", ctypes.c_ulong), ("property", ctypes.c_ulong), ("time", ctypes.c_ulong)]


class Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("selection", SelectionEvent), ("pad", ctypes.c_long * 24)]


def load_x11():
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XCreateSimpleWindow.restype = ctypes.c_ulong
    x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                      ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
    x.XConvertSelection.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong,
                                    ctypes.c_ulong]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XPending.argtypes = [ctypes.c_void_p]
    x.XConnectionNumber.argtypes = [ctypes.c_void_p]
    x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(Event)]
    x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
                                     ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                     ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                     ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
    x.XFree.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x


def read_property(x, display, window, prop):
    kind, fmt = ctypes.c_ulong(), ctypes.c_int()
    count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
    if x.XGetWindowProperty(display, window, prop, 0, 1 << 20, 1, ANY_PROPERTY_TYPE, ctypes.byref(kind),
                            ctypes.byref(fmt), ctypes.byref(count), ctypes.byref(after), ctypes.byref(data)) != 0:
        return None
    if not data.value:
        return None
    try:
        if fmt.value != 8:
            return None
        return ctypes.string_at(data.value, count.value)
    finally:
        x.XFree(data)


def primary_selection(seconds):
    x = load_x11()
    display = x.XOpenDisplay(None)
    if not display:
        return None
    try:
        window = x.XCreateSimpleWindow(display, x.XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)
        primary = x.XInternAtom(display, b"PRIMARY", 0)
        utf8 = x.XInternAtom(display, b"UTF8_STRING", 0)
        prop = x.XInternAtom(display, b"ZIZI_SELECTION", 0)
        x.XConvertSelection(display, primary, utf8, prop, window, 0)
        x.XFlush(display)
        deadline = time.monotonic() + seconds
        event = Event()
        while True:
            while x.XPending(display):
                x.XNextEvent(display, ctypes.byref(event))
                if event.type == SELECTION_NOTIFY and event.selection.requestor == window:
                    if event.selection.property == NONE:
                        return None
                    return read_property(x, display, window, prop)
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            select.select([x.XConnectionNumber(display)], [], [], left)
    finally:
        x.XCloseDisplay(display)


def main(argv):
    if len(argv) != 1:
        print(__doc__.strip().splitlines()[3], file=sys.stderr)
        return 2
    text = primary_selection(float(argv[0]))
    if text is None:
        return 1
    sys.stdout.buffer.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
