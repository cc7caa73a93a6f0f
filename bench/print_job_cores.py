#!/usr/bin/python3
"""The corpus as one print job on 1, 2 and 8 cores, each beside LibreOffice's
batch conversion of the same files on the same cores, in one run.

    print_job_cores.py BENCH_PRINT_PATH [--corpus DIR] [--pins 2 2-3 0-7]
                       [--rounds 3] [--no-libreoffice]

BENCH_PRINT_PATH is the bench_print_path program of a -DZIZI_BENCH=ON build.
DIR defaults to corpus/emf of the shared folder beside the project.
Each pinning (a taskset core list) runs the job ROUNDS times and keeps the
best time; the engine takes its thread count from the cores it may use.
Prints time, peak memory (largest resident set) and the speed against
LibreOffice per pinning, the load average before and after, and whether the
job's output is byte-identical across the pinnings (the bench fixes the
clock and the random source).
"""
import argparse
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time


# The shared folder beside the project, where the tests find the corpus too.
DEFAULT_CORPUS = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                              "shared", "corpus", "emf")


def timed(cmd, env=None):
    """Wall time and peak memory (KiB) of a command, through GNU time."""
    with tempfile.NamedTemporaryFile(mode="r", suffix=".time") as report:
        start = time.monotonic()
        done = subprocess.run(["/usr/bin/time", "-o", report.name, "-f", "%M"] + cmd,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env, text=True)
        took = time.monotonic() - start
        peak = int(report.read().split()[-1])
    if done.returncode != 0:
        sys.exit(f"failed ({done.returncode}): {' '.join(cmd[:3])} ...\n{done.stdout[-2000:]}")
    return took, peak, done.stdout


def cores_in(pin):
    count = 0
    for part in pin.split(","):
        low, _, high = part.partition("-")
        count += int(high or low) - int(low) + 1
    return count


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bench")
    parser.add_argument("--corpus", default=DEFAULT_CORPUS)
    parser.add_argument("--pins", nargs="+", default=["2", "2-3", "0-7"])
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--no-libreoffice", action="store_true")
    args = parser.parse_args()

    files = sorted(os.path.join(args.corpus, f) for f in os.listdir(args.corpus)
                   if os.path.isfile(os.path.join(args.corpus, f)))
    work = tempfile.mkdtemp(prefix="print_job_cores.")
    profile = os.path.join(work, "lo-profile")
    print(f"{len(files)} metafiles from {args.corpus}")
    print(f"load average before: {' '.join(f'{v:.2f}' for v in os.getloadavg())}")
    digests = {}
    rows = []
    try:
        if not args.no_libreoffice:
            # First start of a profile is slow; not part of any measurement.
            subprocess.run(["soffice", f"-env:UserInstallation=file://{profile}", "--headless", "--terminate_after_init"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for pin in args.pins:
            out = os.path.join(work, f"job-{pin}.pdf")
            _, peak, text = timed(["taskset", "-c", pin, args.bench, args.corpus, out, str(args.rounds)])
            best = float(re.search(r"best of \d+\s+([0-9.]+) s", text).group(1))
            with open(out, "rb") as f:
                digests[pin] = hashlib.sha256(f.read()).hexdigest()
            lo = lo_peak = None
            if not args.no_libreoffice:
                outdir = os.path.join(work, f"lo-{pin}")
                os.makedirs(outdir)
                lo, lo_peak, _ = timed(["taskset", "-c", pin, "soffice", f"-env:UserInstallation=file://{profile}",
                                        "--headless", "--convert-to", "pdf", "--outdir", outdir] + files)
            rows.append((pin, best, peak, lo, lo_peak))
            speed = f"x{lo / best:5.1f}" if lo else ""
            lo_text = f"LibreOffice {lo:6.2f} s {lo_peak / 1024:7.1f} MB" if lo else ""
            print(f"cores {pin:>5} ({cores_in(pin)}): job {best:6.3f} s {peak / 1024:6.1f} MB peak   {lo_text}  {speed}",
                  flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"load average after:  {' '.join(f'{v:.2f}' for v in os.getloadavg())}")
    same = len(set(digests.values())) == 1
    print(f"output byte-identical across pinnings: {'yes' if same else 'NO'} ({next(iter(digests.values()))[:16]})")
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
