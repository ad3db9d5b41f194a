#!/usr/bin/env bash
# The Windows SDK zip holds the files of zip-contents.txt, every public
# header, the Node package's scripts and the API reference, nothing else;
# each DLL, program and import library is built for its folder's machine,
# and each .def names exactly the declared functions.
# Arguments: the zip, a work folder.
set -euo pipefail
zip=$(realpath "$1")
work=$2
. "$(dirname "$0")/check_common.sh"
name=$(basename "$zip" .zip)
header=$top/include/mozelabel/moze_version.h
version=$(for p in MAJOR MINOR PATCH; do sed -n "s/^#define MOZELABEL_VERSION_$p \([0-9]*\).*/\1/p" "$header"; done | paste -sd.)

{
  grep -v '^#' "$here/zip-contents.txt"
  (cd "$top/include" && ls mozelabel/*.h | sed 's|^|include/|')
  (cd "$top/bindings/node" && ls lib/*.js lib/*.d.ts | sed 's|^|node/|')
} | sort >"$work/expected"
unzip -Z1 "$zip" | grep -v '/$' | sort >"$work/listed"
sed -n "s|^$name/||p" "$work/listed" >"$work/in-folder"
[ "$(wc -l <"$work/in-folder")" -eq "$(wc -l <"$work/listed")" ] || fail "files outside the folder $name/"
# The API reference's many pages are Doxygen's to name: its index stands for them.
grep -qx 'docs/html/index.html' "$work/in-folder" || fail "no API reference (docs/html/index.html)"
grep -v '^docs/html/' "$work/in-folder" >"$work/actual" || true
if ! diff -u "$work/expected" "$work/actual" >"$work/diff"; then
  fail "zip contents differ from the list (- expected, + found):"
  grep '^[-+][^-+]' "$work/diff" || true
fi

unzip -q "$zip" -d "$work/unpacked"
sdk=$work/unpacked/$name
declared=$(grep -ho '^MOZE_API([^)]*)[[:space:]]*[A-Za-z_][A-Za-z0-9_]*' "$top"/include/mozelabel/*.h \
  | sed 's/.*[[:space:])]//' | sort)
for pair in x86:pei-i386:i386 x64:pei-x86-64:x86-64; do
  IFS=: read -r arch format machine <<<"$pair"
  for f in mozelabel.dll mozelabel.exe; do
    objdump -f "$sdk/$arch/$f" 2>/dev/null | grep "file format $format" >/dev/null || fail "$arch/$f is not $format"
  done
  llvm-objdump -a "$sdk/$arch/mozelabel.lib" | grep "file format coff-$machine" >/dev/null \
    || fail "$arch/mozelabel.lib is not coff-$machine"
  resource_version=$(strings -el "$sdk/$arch/mozelabel.dll" | grep -A1 -x FileVersion | sed -n 2p)
  [ "mozelabel-$resource_version-windows" = "$name" ] && [ "$resource_version" = "$version" ] \
    || fail "$arch/mozelabel.dll's version resource says '$resource_version'"
  in_def=$(sed -n 's/^[[:space:]]*\([A-Za-z_][A-Za-z0-9_]*\)[[:space:]]*@.*/\1/p' "$sdk/$arch/mozelabel.def" | sort)
  [ "$in_def" = "$declared" ] || fail "$arch/mozelabel.def does not name exactly the declared functions"
  # An import library made from the .def (dlltool, lib /def) must name the DLL.
  if llvm-dlltool -m "${machine/x86-64/i386:x86-64}" -d "$sdk/$arch/mozelabel.def" -l "$work/from-def-$arch.lib" 2>"$work/dlltool-$arch.log"; then
    llvm-objdump -a "$work/from-def-$arch.lib" | grep '(mozelabel\.dll)' >/dev/null \
      || fail "an import library made from $arch/mozelabel.def names no mozelabel.dll"
  else
    fail "no import library can be made from $arch/mozelabel.def: $(cat "$work/dlltool-$arch.log")"
  fi
  # What ships is stripped: no symbol table, no debugging sections.
  for f in mozelabel.dll mozelabel.exe; do
    objdump -h "$sdk/$arch/$f" | grep '\.debug_' >/dev/null && fail "$arch/$f carries debugging sections"
    [ -z "$(nm "$sdk/$arch/$f" 2>/dev/null | head -1)" ] || fail "$arch/$f carries a symbol table"
  done
done
for pair in x86:win32-ia32 x64:win32-x64; do
  cmp -s "$sdk/${pair%%:*}/mozelabel.dll" "$sdk/node/native/${pair#*:}/mozelabel.dll" \
    || fail "node/native/${pair#*:}/mozelabel.dll is not the ${pair%%:*} DLL"
done
# The managed assembly goes into the application's folder beside the native
# DLL: Windows file names ignore case, so no two may differ only in case.
for arch in x86 x64; do
  clash=$( (cd "$sdk" && ls dotnet "$arch") | grep -v ':$' | tr '[:upper:]' '[:lower:]' | sort | uniq -d)
  [ -z "$clash" ] || fail "dotnet/ and $arch/ hold names that differ only in case: $clash"
done
grep -q '<name>Mozelabel.Net</name>' "$sdk/dotnet/Mozelabel.Net.xml" || fail "dotnet/Mozelabel.Net.xml documents another assembly"
# The zip's CMake package turns a Linux project away, saying why.
mkdir -p "$work/linux-consumer"
printf 'cmake_minimum_required(VERSION 3.16)\nproject(consumer C)\nfind_package(mozelabel REQUIRED)\n' \
  >"$work/linux-consumer/CMakeLists.txt"
if cmake -S "$work/linux-consumer" -B "$work/linux-consumer/build" -Dmozelabel_DIR="$sdk/cmake" \
  >"$work/linux-consumer.log" 2>&1; then
  fail "the zip's CMake package accepted a Linux project"
elif ! grep 'this is the Windows SDK of mozelabel' "$work/linux-consumer.log" >/dev/null; then
  fail "the zip's CMake package refused a Linux project without saying why: $(tail -5 "$work/linux-consumer.log")"
fi
# The README names every system DLL that what the zip ships loads.
for f in x86/mozelabel.dll x64/mozelabel.dll x86/mozelabel.exe x64/mozelabel.exe; do
  for imported in $(objdump -p "$sdk/$f" | sed -n 's/^[[:space:]]*DLL Name: //p' | grep -vix mozelabel.dll); do
    grep -qiF "$imported" "$sdk/README.md" || fail "$f loads $imported, which README.md does not name among what it needs"
  done
done
# Its README is the Windows one, and every relative link in it leads to a
# file or folder of the zip.
cmp -s "$sdk/README.md" "$top/packaging/windows/README.md" || fail "README.md is not packaging/windows/README.md"
grep -o '](\([^)]*\))' "$sdk/README.md" | sed 's/^](\(.*\))$/\1/' | sed 's/#.*//' | sort -u >"$work/readme-links"
[ -s "$work/readme-links" ] || fail "README.md links to nothing in the zip"
while read -r link; do
  case $link in ''|http://*|https://*|mailto:*) continue ;; esac
  [ -e "$sdk/$link" ] || fail "README.md links to $link, which the zip lacks"
done <"$work/readme-links"
unzip -Z1 "$sdk/java/mozelabel.jar" >"$work/jar-listed"
grep -qx org/mozelabel/MozelabelLibrary.class "$work/jar-listed" || fail "java/mozelabel.jar lacks the binding's classes"
finish_checks
