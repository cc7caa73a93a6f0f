#!/bin/sh
# Runs one print job with the built front end (build/release, or the build
# folder given as $1): the sample job tool writes a few EMF pages and their
# list file, Paperlark runs headless under a private Xvfb, the save dialog is
# answered with xdotool, and the PDF is kept in BUILD/print-job/Result.pdf.
cd "$(dirname "$0")/.."
build=${1:-build/release}
paperlark="$build/engine/paperlark"
engine="$build/engine/libzizi.so"
sample="$build/tests/frontend/paperlark_sample_job"
for f in "$paperlark" "$engine" "$sample"; do
  if [ ! -x "$f" ] && [ ! -f "$f" ]; then
    echo "print job: $f is missing; build first (cmake --build $build)"
    exit 1
  fi
done
PRINT_JOB_KEEP="$(pwd)/$build/print-job" /usr/bin/python3 tests/support/with_xvfb.py sh tests/e2e/print_job_e2e.sh real "$paperlark" "$engine" "$sample"
rc=$?
if [ $rc -eq 77 ]; then
  echo "print job: not run; the engine does not have every function a print job needs yet (listed above)"
  exit 0
fi
exit $rc
