#!/usr/bin/env bash
# Programs built against the Windows SDK zip and run under Wine, 32-bit and
# 64-bit:
# - Visual Studio style: msvc_app.c compiled with clang-cl for the MSVC ABI
#   and linked with lld-link against the zip's mozelabel.lib (KERNEL32 from
#   MinGW-w64's import libraries, so no Microsoft SDK is needed);
# - MinGW: the zip's examples/ project configured with CMake, which finds
#   the zip's CMake package.
# The label files they write must hold exactly the expected bytes. Then the
# zip's tool renders labels with the fonts the zip carries.
# Arguments: the zip, a work folder.
set -euo pipefail
zip=$(realpath "$1")
work=$2
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
clang_cl=$(command -v clang-cl || command -v clang-cl-14 || command -v clang-cl-15 || command -v clang-cl-16 || true)
[ -n "$clang_cl" ] || { echo "clang-cl not found (Debian: apt-get install clang-tools-14)"; exit 1; }
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
unzip -q "$zip" -d "$work/sdk"
sdk=$(echo "$work"/sdk/mozelabel-*-windows)
export WINEPREFIX=$work/wineprefix WINEDEBUG=-all
"$top/scripts/wine-prefix" start >/dev/null
trap '"$top/scripts/wine-prefix" stop >/dev/null' EXIT
printf 'SIZE 60mm,40mm\r\nSPEED 4\r\nDENSITY 8\r\nGAP 3mm,0mm\r\nCLS\r\nTEXT 40,30,"3",0,1,1,"mozelabel"\r\nBARCODE 40,80,"128",60,1,0,2,2,"12345678"\r\nPRINT 1,1\r\n' >"$work/expected.prn"

passed=0
failed=0
for pair in x86:i686:i686-w64-mingw32 x64:x86_64:x86_64-w64-mingw32; do
  IFS=: read -r arch target mingw <<<"$pair"
  run=$work/$arch
  mkdir -p "$run"
  "$clang_cl" --target="$target-pc-windows-msvc" /nologo /c /O2 /GS- /Zl /W4 /WX \
    /I"$sdk/include" /Fo"$run/msvc_app.obj" -- "$here/msvc_app.c"
  # MinGW's KERNEL32 import objects carry no SafeSEH table (mozelabel.lib's do).
  seh=()
  [ "$arch" = x86 ] && seh=(/safeseh:no)
  lld-link /nologo "${seh[@]}" /entry:start /subsystem:console /nodefaultlib /out:"$run/msvc_app.exe" \
    "$run/msvc_app.obj" "$sdk/$arch/mozelabel.lib" "/usr/$mingw/lib/libkernel32.a"
  cp "$sdk/$arch/mozelabel.dll" "$run/"
  status=0
  (cd "$run" && timeout -k 10 120 wine msvc_app.exe </dev/null >/dev/null 2>&1) || status=$?
  if [ "$status" -ne 0 ]; then
    echo "FAIL $arch: msvc_app.exe exited with $status"
    failed=$((failed + 1))
  elif ! cmp -s "$work/expected.prn" "$run/msvc.prn"; then
    echo "FAIL $arch: msvc.prn differs from the expected label"
    od -c "$run/msvc.prn" | head -20
    failed=$((failed + 1))
  else
    echo "ok $arch: clang-cl + lld-link against mozelabel.lib, label bytes as expected"
    passed=$((passed + 1))
  fi
done
for pair in x86:i686 x64:x86_64; do
  IFS=: read -r arch triple <<<"$pair"
  run=$work/examples-$arch
  if ! cmake -S "$sdk/examples" -B "$run" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchains/mingw-$triple.cmake" \
      >"$run.log" 2>&1 || ! cmake --build "$run" >>"$run.log" 2>&1; then
    cat "$run.log"
    echo "FAIL $arch: the examples do not build with MinGW against the zip"
    failed=$((failed + 1))
    continue
  fi
  status=0
  (cd "$run" && timeout -k 10 120 wine print_label.exe </dev/null >/dev/null 2>&1) || status=$?
  if [ "$status" -ne 0 ] || ! cmp -s "$here/print_label.expected" "$run/label.prn"; then
    echo "FAIL $arch: print_label.exe exited with $status or wrote other bytes"
    failed=$((failed + 1))
  else
    echo "ok $arch: examples/ built with MinGW through the zip's CMake package, label bytes as expected"
    passed=$((passed + 1))
  fi
done
# The zip's tool draws Latin and Chinese text with the fonts the zip carries
# in fonts\ beside x86\ and x64\, the same picture in both.
# Latin and Chinese (GBK) text, in a cell font and in ROMAN.TTF.
printf 'SIZE 60 mm,20 mm\r\nCLS\r\nCODEPAGE 936\r\nTEXT 10,10,"3",0,1,1,"Label \xb1\xea\xc7\xa9"\r\nTEXT 10,60,"ROMAN.TTF",0,14,14,"Roman \xb1\xea\xc7\xa9"\r\nPRINT 1\r\n' \
  >"$work/latin-chinese.prn"
for arch in x86 x64; do
  out=$work/render-$arch
  status=0
  (cd "$work" && timeout -k 10 120 wine "$sdk/$arch/mozelabel.exe" render "Z:$work/latin-chinese.prn" --out "Z:$out" \
    </dev/null >/dev/null 2>&1) || status=$?
  if [ "$status" -ne 0 ] || [ "$(grep -c '^label [0-9]*: label-' "$out/vprinter.log")" -ne 1 ] \
      || grep '^label ' "$out/vprinter.log" | grep -E 'no glyph|font file|not drawn'; then
    echo "FAIL $arch: mozelabel.exe render exited with $status or drew without its fonts"
    cat "$out/vprinter.log" 2>/dev/null || true
    failed=$((failed + 1))
  else
    echo "ok $arch: mozelabel.exe render draws with the zip's fonts"
    passed=$((passed + 1))
  fi
done
if ! /usr/bin/python3 "$top/tests/windows/compare_pictures.py" "$work/render-x86" "$work/render-x64" >/dev/null; then
  echo "FAIL the zip's two tools draw different pictures"
  failed=$((failed + 1))
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
