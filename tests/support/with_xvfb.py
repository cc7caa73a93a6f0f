#!/usr/bin/python3
"""Runs a command under a private Xvfb and ends with the command's status.

usage: with_xvfb.py COMMAND [ARG...]

The server picks a free display itself (-displayfd), so servers started at
the same moment by other jobs on the machine never share a number; it never
resets when its last client leaves, so a client that connects just then is
not refused; its cookie lives in a private folder. When the command fails,
the server's own log is printed.
"""
import ctypes
import os
import secrets
import select
import signal
import struct
import subprocess
import sys
import tempfile
import time

PR_SET_PDEATHSIG = 1
# Seconds the server has to name its display; it takes a second or two.
START_LIMIT = 120


def wildcard_cookie(cookie):
    """An Xauthority entry for any address and display number."""
    def field(data):
        return struct.pack(">H", len(data)) + data
    return struct.pack(">H", 0xFFFF) + field(b"") + field(b"") + field(b"MIT-MAGIC-COOKIE-1") + field(cookie)


def die_with_parent():
    # A test runner that kills this script on a timeout takes the server
    # and the command too.
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def read_display(fd):
    """The display number the server writes, or "" when it writes none in time."""
    text = b""
    deadline = time.monotonic() + START_LIMIT
    while not text.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            break
        chunk = os.read(fd, 64)
        if not chunk:
            break
        text += chunk
    return text.strip().decode("ascii", "replace")


def end_on_term(signum, frame):
    raise SystemExit(128 + signum)


def main(argv):
    if not argv:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    # A runner that ends (or is ended) before this script would otherwise
    # leave it, its server and the command running; ended by a signal, the
    # server is stopped and the private folder removed on the way out.
    signal.signal(signal.SIGTERM, end_on_term)
    die_with_parent()
    with tempfile.TemporaryDirectory(prefix="zizi-xvfb-", ignore_cleanup_errors=True) as folder:
        auth = os.path.join(folder, "Xauthority")
        fd = os.open(auth, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        with os.fdopen(fd, "wb") as f:
            f.write(wildcard_cookie(secrets.token_bytes(16)))
        log_path = os.path.join(folder, "server.log")
        with open(log_path, "w+b") as log:
            ready_read, ready_write = os.pipe()
            server = subprocess.Popen(
                ["Xvfb", "-displayfd", str(ready_write), "-noreset", "-nolisten", "tcp",
                 "-auth", auth, "-screen", "0", "1280x1024x24"],
                stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                pass_fds=(ready_write,), preexec_fn=die_with_parent)
            os.close(ready_write)
            display = read_display(ready_read)
            os.close(ready_read)
            status = 1
            try:
                if not display.isdigit():
                    print("with_xvfb: the X server did not start", file=sys.stderr)
                else:
                    env = dict(os.environ, DISPLAY=":" + display, XAUTHORITY=auth)
                    status = subprocess.call(argv, env=env, preexec_fn=die_with_parent)
            finally:
                if server.poll() is None:
                    server.terminate()
                    try:
                        server.wait(timeout=10)
                    except subprocess.TimeoutExpired:
                        server.kill()
                        server.wait()
            if status not in (0, 77):
                log.seek(0)
                sys.stderr.write("with_xvfb: X server log:\n" + log.read().decode("utf-8", "replace"))
            return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
