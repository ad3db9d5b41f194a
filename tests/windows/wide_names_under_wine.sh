#!/usr/bin/env bash
# The Windows tool with Chinese names on an English-locale prefix, whose
# ANSI code page (1252) has none of them: it takes its arguments from the
# UTF-16 command line and opens files and folders by their wide names
# (render and send of a Chinese-named file, Chinese --out folders for render
# and serve, its fonts beside it in a Chinese folder), draws what it draws
# for ASCII names, writes a console through WriteConsoleW (Chinese
# messages, the library's GBK ones and the system's, arrive whole) and
# redirected output in the ANSI code page's bytes.
# Usage: wide_names_under_wine.sh WINE_RUN MOZELABEL_EXE SCRATCH
set -u
wine_run=$1 exe=$2 scratch=$3
here=$(cd "$(dirname "$0")" && pwd)
export LC_ALL=C.UTF-8
rm -rf "$scratch" && mkdir -p "$scratch/标签" "$scratch/ascii"
scratch=$(cd "$scratch" && pwd)
status=0
fail() { echo "FAIL: $*"; status=1; }
# The tool run in the scratch folder, so that relative Chinese names are
# given as they are typed.
tool() { (cd "$scratch" && "$wine_run" "$exe" "$@"); }

# Wine's locale follows the Unix one: an English prefix has code page 1252.
case ${LANG:-}${LC_CTYPE:-} in *zh_*) fail "the test needs an English locale, not ${LANG:-}${LC_CTYPE:-}" ;; esac

printf 'SIZE 40 mm,30 mm\r\nCLS\r\nBOX 8,8,300,220,3\r\nTEXT 20,20,"3",0,1,1,"wide names"\r\n%s\r\nPRINT 1\r\n' \
  'BARCODE 20,80,"128",60,1,0,2,2,"12345"' >"$scratch/标签/标签.prn"
cp "$scratch/标签/标签.prn" "$scratch/ascii/label.prn"

# render: a Chinese file into a Chinese folder, pixel for pixel what an
# ASCII name into an ASCII folder gives.
tool render "标签/标签.prn" --out "输出" >"$scratch/render.out" 2>&1 || fail "render of 标签.prn exited $?: $(cat "$scratch/render.out")"
tool render "ascii/label.prn" --out "ascii-out" >/dev/null 2>&1 || fail "render of label.prn exited $?"
cmp -s "$scratch/输出/label-000001.png" "$scratch/ascii-out/label-000001.png" \
  || fail "render into 输出 did not draw what render into ascii-out drew: $(ls "$scratch/输出" 2>&1)"
grep -q "^label 1: label-000001.png" "$scratch/输出/vprinter.log" 2>/dev/null || fail "no log in 输出"

# send: every byte of the Chinese-named file.
tool send --port "FILE,ascii/sent.prn" "标签/标签.prn" >"$scratch/send.out" 2>&1 || fail "send exited $?: $(cat "$scratch/send.out")"
cmp -s "$scratch/标签/标签.prn" "$scratch/ascii/sent.prn" || fail "send did not pass 标签.prn on byte for byte"

# serve: labels into a Chinese folder.
. "$here/wine_serve.sh"
. "$here/wine_console.sh"
wine_serve_start "$wine_run" "$exe" "$scratch/服务" "$scratch/serve.out" "$scratch/serve.err"
if [ -z "$port" ]; then
  fail "serve --out 服务 did not listen: $(cat "$scratch/serve.err")"
else
  tool send --port "NET,127.0.0.1,$port" "标签/标签.prn" >/dev/null 2>&1 || fail "send to serve exited $?"
  for _ in $(seq 100); do
    grep -q '^connection 1 closed' "$scratch/服务/vprinter.log" 2>/dev/null && break
    sleep 0.2
  done
  cmp -s "$scratch/服务/label-000001.png" "$scratch/ascii-out/label-000001.png" \
    || fail "serve --out 服务 did not write the label: $(ls "$scratch/服务" 2>&1)"
fi
# Ctrl-C to the Windows program's own process (as serve_under_wine.sh does).
exe_pid=$(ps -eo pid=,args= | awk -v out="$scratch/服务" \
  'index($0, "mozelabel.exe serve") && index($0, out) && $2 !~ /(timeout|wine|wine64|start\.exe)$/ { print $1; exit }')
if [ -n "$exe_pid" ]; then
  kill -INT "$exe_pid"
  wait "$runner" || fail "serve exited $? after Ctrl-C"
else
  kill "$runner" 2>/dev/null
  wait "$runner"
  [ -z "$port" ] || fail "no serve process to stop with Ctrl-C"
fi

# The fonts beside the tool, in a folder of a Chinese name.
bin=$(dirname "$exe")
mkdir -p "$scratch/程序"
cp "$exe" "$bin"/*.dll "$scratch/程序/" && cp -r "$bin/fonts" "$scratch/程序/fonts"
(cd "$scratch" && "$wine_run" "程序/$(basename "$exe")" render "ascii/label.prn" --out "程序-out") >"$scratch/beside.out" 2>&1 \
  || fail "the tool in 程序 exited $?: $(cat "$scratch/beside.out")"
cmp -s "$scratch/程序-out/label-000001.png" "$scratch/ascii-out/label-000001.png" \
  || fail "the tool in 程序 did not draw the label with its fonts"

# A console (a pty, which Wine makes a console of, shown in UTF-8): the
# library's GBK message, the system's Chinese message and the Chinese
# folder name arrive as themselves.
on_console() { wine_console "$scratch" "$wine_run" "$exe" "$@" | tr -d '\n'; }
library_zh=$(sed -n 's/^MOZE_MESSAGE(MOZE_ERR_INVALID_HANDLE, "[^"]*", "\([^"]*\)").*/\1/p' \
  "$here/../../src/io/error_messages.inc")
[ -n "$library_zh" ] || fail "no Chinese message for MOZE_ERR_INVALID_HANDLE in error_messages.inc"
out=$(on_console error -6 --lang zh)
[ "$out" = "$library_zh" ] || fail "the console showed '$out' for 'error -6 --lang zh', not '$library_zh'"
out=$(on_console error 2 --lang zh)
case $out in *"?"* | "") fail "the console showed '$out' for 'error 2 --lang zh'" ;; esac
printf '%s' "$out" | grep -qP '[\x{4e00}-\x{9fff}]' || fail "no Chinese in the system's message: '$out'"
# A queue name reaches the spooler whole (DriverPortOpenW); Wine has none.
out=$(on_console send --port queue:标签打印机 标签/标签.prn)
case $out in *"no printer queue named '标签打印机' (1801)"*) ;; *) fail "send to queue:标签打印机 showed '$out'" ;; esac
out=$(on_console render 标签/标签.prn --out 输出2)
case $out in *"输出2"*"label-000001.png"*) ;; *) fail "the console showed no 输出2 for render: '$out'" ;; esac

# Redirected: the ANSI code page's bytes, so a Chinese text is '?' each
# character on this prefix, never GBK bytes.
tool error -6 --lang zh >"$scratch/redirected.out" 2>&1
expected=$(printf '%s' "$library_zh" | /usr/bin/python3 -c 'import sys; sys.stdout.buffer.write(sys.stdin.read().encode("cp1252", "replace"))')
[ "$(tr -d '\r\n' <"$scratch/redirected.out")" = "$expected" ] \
  || fail "redirected 'error -6 --lang zh' gave $(od -An -tx1 "$scratch/redirected.out" | head -2)"

[ $status -eq 0 ] && echo "wide names under Wine: Chinese files, folders and console text passed"
exit $status
