#!/usr/bin/env bash
# Builds other packagers and projects make: every optional part off, the
# static library, and mozelabel inside an outside project.
# Arguments: a work folder, the number of build jobs.
set -euo pipefail
work=$1
jobs=${2:-4}
. "$(dirname "$0")/check_common.sh"
build() {  # folder, source, cmake args...
  local dir=$1 src=$2; shift 2
  cmake -S "$src" -B "$dir" "$@" >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
  cmake --build "$dir" -j "$jobs" >"$dir.build.log" 2>&1 || { tail -30 "$dir.build.log"; return 1; }
}

# 1. Tests, virtual printer, CUPS and libusb off.
off=$work/options-off
build "$off" "$top" -DMOZE_WERROR=ON -DMOZE_BUILD_TESTS=OFF -DMOZE_WITH_VPRINTER=OFF -DMOZE_WITH_CUPS=OFF \
  -DMOZE_WITH_LIBUSB=OFF -DMOZE_WITH_TEXT=OFF
grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$off/CMakeCache.txt" || fail "a plain configure is not a Release build"
needed=$(objdump -p "$off/lib/libmozelabel.so" | awk '/NEEDED/ {print $2}')
grep -Eq 'libusb|libcups|libraqm|libfontconfig' <<<"$needed" && fail "options off: the library still needs $needed"
grep -Eq 'libzint|libfreetype' <<<"$(objdump -p "$off/bin/mozelabel" | awk '/NEEDED/ {print $2}')" \
  && fail "options off: the tool still needs the virtual printer's libraries"
[ -z "$(find "$off/bin" -name '*_test')" ] || fail "options off: tests were built"
"$off/bin/mozelabel" serve --help >/dev/null 2>&1 && fail "options off: the tool has a serve verb"
"$off/bin/mozelabel" queues | grep -x "no printer queues are installed" >/dev/null || fail "options off: queues"
"$off/bin/mozelabel" usb | grep -x "no USB printer attached" >/dev/null || fail "options off: usb"
"$off/bin/mozelabel" uri NET,10.0.0.5 | grep -x "moze:/dev/bus/NET/DEVICE?ip=10.0.0.5+port=9100" >/dev/null \
  || fail "options off: uri"

# 2. The static library: installed, and linked by an application through
# find_package and through pkg-config --static.
static=$work/static
build "$static" "$top" -DMOZE_WERROR=ON -DMOZE_BUILD_TESTS=OFF -DMOZE_STATIC=ON
cmake --install "$static" --prefix "$work/static-prefix" >/dev/null
[ -f "$work/static-prefix/lib/libmozelabel.a" ] || fail "static: no libmozelabel.a installed"
[ -z "$(find "$work/static-prefix" -name 'libmozelabel.so*')" ] || fail "static: a shared library was installed"
cmake -S "$top/tests/install/consumer" -B "$work/static-consumer" -DCMAKE_PREFIX_PATH="$work/static-prefix" \
  >"$work/static-consumer.log" 2>&1 && cmake --build "$work/static-consumer" >>"$work/static-consumer.log" 2>&1 \
  && "$work/static-consumer/consumer" >/dev/null || { cat "$work/static-consumer.log"; fail "static: find_package build"; }
# shellcheck disable=SC2046
c++ -o "$work/static-pc" -x c "$top/tests/install/consumer/main.c" -x none \
  $(PKG_CONFIG_PATH="$work/static-prefix/lib/pkgconfig" pkg-config --static --cflags --libs mozelabel) \
  && "$work/static-pc" >/dev/null || fail "static: pkg-config --static build"
[ -f "$work/static-pc" ] && objdump -p "$work/static-pc" | grep "NEEDED.*libmozelabel" >/dev/null && fail "static: the program needs libmozelabel.so"

# 3. Inside an outside project (add_subdirectory), with the outside
# project's own settings.
sub=$work/subproject
build "$sub" "$here/subproject" -DMOZE_SOURCE_DIR="$top"
[ -x "$sub/mozelabel/bin/mozelabel" ] || fail "subproject: the tool is not in mozelabel's own build folder"
[ ! -e "$sub/bin" ] || fail "subproject: mozelabel wrote into the outside project's bin/"
LD_LIBRARY_PATH="$sub/mozelabel/lib" "$sub/app" >/dev/null || fail "subproject: the application does not run"

finish_checks 3
