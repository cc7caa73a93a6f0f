#!/bin/sh
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer into build/asan, and runs every test.
# The build links with lld: the many test and fuzz programs link in a
# fraction of the time.
set -e
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
jobs=$(nproc)
# Line tables are all the sanitizers' reports need, and the build is shorter
# without the rest of the debugging information.
mkdir -p build && cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DZIZI_SANITIZE=ON \
      -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
      -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld \
      -DSHARED_DIR="${SHARED_DIR:-$(pwd)/../shared}" > build/asan-configure.log 2>&1 \
  || { cat build/asan-configure.log; exit 1; }
rm -f build/asan-configure.log
cmake --build build/asan -j "$jobs"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd build/asan
ctest -j "$jobs" --output-on-failure --timeout 600
