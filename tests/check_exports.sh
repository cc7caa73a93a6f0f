#!/bin/sh
# Fails when the library's dynamic symbol table holds a defined function
# outside the exported families pdf*, fnt* and gpc*.
lib="$1"
bad=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TtWwiI]$/ { print $3 }' | grep -Ev '^(pdf|fnt|gpc)' )
if [ -n "$bad" ]; then
  echo "symbols outside the exported families:"; echo "$bad"; exit 1
fi
echo "exports ok"
