#!/bin/sh
# Checks the installed engine and front end under PREFIX as a user gets
# them: the files and links, the SONAME and exports, and two programs built
# against the installation, one through pkg-config and one through the CMake
# package, each writing a one-page PDF.
#
# usage: install_check.sh PREFIX
# The environment names the install folders (ZIZI_BINDIR, ZIZI_LIBDIR,
# ZIZI_INCLUDEDIR, ZIZI_DOCDIR, relative to PREFIX), ZIZI_VERSION, the C
# compiler ZIZI_CC with the flags ZIZI_CFLAGS, and ZIZI_CMAKE.
set -u
prefix=$1
here=$(cd "$(dirname "$0")" && pwd)
lib="$prefix/$ZIZI_LIBDIR"
bin="$prefix/$ZIZI_BINDIR"
inc="$prefix/$ZIZI_INCLUDEDIR"
major=${ZIZI_VERSION%%.*}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
fail() { failed=$((failed + 1)); echo "FAILED: $*"; }

# The library: the real file, the SONAME link and the link for the linker.
[ -f "$lib/libzizi.so.$ZIZI_VERSION" ] && [ ! -L "$lib/libzizi.so.$ZIZI_VERSION" ] ||
  fail "libzizi.so.$ZIZI_VERSION is installed as a file"
[ "$(readlink "$lib/libzizi.so.$major")" = "libzizi.so.$ZIZI_VERSION" ] || fail "libzizi.so.$major links to libzizi.so.$ZIZI_VERSION"
[ "$(readlink "$lib/libzizi.so")" = "libzizi.so.$major" ] || fail "libzizi.so links to libzizi.so.$major"
soname=$(readelf -d "$lib/libzizi.so.$ZIZI_VERSION" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = "libzizi.so.$major" ] || fail "SONAME is libzizi.so.$major, not '$soname'"
sh "$here/../check_exports.sh" "$lib/libzizi.so" || fail "only the engine's exports are visible"

for f in "$inc/zizi/kestrova.h" "$inc/zizi/drv_type.h" "$inc/zizi/drv_type_config.h" \
         "$prefix/$ZIZI_DOCDIR/README.md" "$lib/pkgconfig/zizi.pc" \
         "$lib/cmake/zizi/zizi-config.cmake" "$lib/cmake/zizi/zizi-config-version.cmake"; do
  [ -f "$f" ] || fail "$f is installed"
done

# The front end: nothing of the engine beside it, and no folder of the build
# tree in its search path.
if [ -e "$bin/paperlark" ]; then
  [ ! -e "$bin/libzizi.so" ] || fail "no engine beside the installed program"
  runpath=$(readelf -d "$bin/paperlark" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  echo "paperlark RUNPATH: $runpath"
  echo "$runpath" | tr ':' '\n' | grep -qv '^\$ORIGIN' && fail "paperlark's RUNPATH holds only \$ORIGIN folders"
fi

# Client programs: each writes a PDF that passes qpdf and has one page, and
# loads the engine by its SONAME from the prefix.
client_writes_pdf() {  # client_writes_pdf NAME PROGRAM [ENV...]
  name=$1 program=$2; shift 2
  env "$@" "$program" "$work/$name.pdf" || { fail "$name runs"; return; }
  qpdf --check "$work/$name.pdf" >/dev/null || fail "$name: qpdf --check passes"
  [ "$(qpdf --show-npages "$work/$name.pdf")" = 1 ] || fail "$name: one page"
  env "$@" ldd "$program" | grep -q "libzizi.so.$major => $lib/libzizi.so.$major " ||
    fail "$name loads libzizi.so.$major from $lib"
}

# pkg-config: version, flags, and every library the engine needs is among
# its private requirements.
export PKG_CONFIG_PATH="$lib/pkgconfig"
[ "$(pkg-config --modversion zizi)" = "$ZIZI_VERSION" ] || fail "pkg-config reports version $ZIZI_VERSION"
static_libs=$(pkg-config --static --libs zizi) || fail "pkg-config finds zizi's private requirements"
for needed in $(readelf -d "$lib/libzizi.so" | sed -n 's/.*(NEEDED).*\[lib\([^.]*\)\.so.*\]/\1/p'); do
  case $needed in c|m|dl|rt|pthread|stdc++|gcc_s|asan|ubsan) continue ;; esac
  echo " $static_libs " | grep -q -- " -l$needed " || fail "zizi.pc requires the module that gives lib$needed"
done
# shellcheck disable=SC2046,SC2086
if $ZIZI_CC -std=c99 -Wall -Wextra -Werror -pedantic-errors $ZIZI_CFLAGS $(pkg-config --cflags zizi) \
     -o "$work/pkgconfig_client" "$here/client.c" $(pkg-config --libs zizi); then
  client_writes_pdf pkgconfig_client "$work/pkgconfig_client" LD_LIBRARY_PATH="$lib"
else
  fail "a client compiles with pkg-config --cflags --libs zizi"
fi

# The CMake package: find_package(zizi CONFIG) and zizi::zizi.
if "$ZIZI_CMAKE" -S "$here/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
     -DCMAKE_C_COMPILER="$ZIZI_CC" -DCMAKE_C_FLAGS="$ZIZI_CFLAGS" > "$work/consumer.log" 2>&1 &&
   "$ZIZI_CMAKE" --build "$work/consumer" >> "$work/consumer.log" 2>&1; then
  grep -q "zizi version $ZIZI_VERSION\$" "$work/consumer.log" || fail "the CMake package reports version $ZIZI_VERSION"
  client_writes_pdf cmake_client "$work/consumer/client"
else
  cat "$work/consumer.log"
  fail "a CMake project builds with find_package(zizi CONFIG)"
fi

[ "$failed" -eq 0 ] && echo "install ok"
[ "$failed" -eq 0 ]
