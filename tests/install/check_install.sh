#!/usr/bin/env bash
# Installs the built library into a temporary prefix and builds an
# application against it twice: with find_package(mozelabel) and with
# pkg-config. Arguments: build dir, extra C flags (sanitizers).
set -euo pipefail
build=$1
cflags=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
for f in include/mozelabel/mozelabel.h lib/pkgconfig/mozelabel.pc lib/cmake/mozelabel/mozelabelConfig.cmake; do
  [ -e "$work/prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
cmake -S "$here/consumer" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_C_FLAGS="$cflags" >/dev/null
cmake --build "$work/cmake" >/dev/null
LD_LIBRARY_PATH="$work/prefix/lib" "$work/cmake/consumer"
export PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig"
# shellcheck disable=SC2046
cc $cflags -o "$work/pc-consumer" "$here/consumer/main.c" $(pkg-config --cflags --libs mozelabel)
LD_LIBRARY_PATH="$work/prefix/lib" "$work/pc-consumer"
echo "2 passed, 0 failed"
