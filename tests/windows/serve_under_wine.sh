#!/usr/bin/env bash
# The virtual printer under Wine, as a Windows developer meets it:
# 'mozelabel.exe serve' gets a label from a C program that prints through
# the DLL (zbarimg must read its QR code and barcode) and a label with a
# binary picture from 'mozelabel.exe send -' (every byte must arrive, and
# the picture must be the one 'render' draws from the file, as must that of
# 'render -'); then Ctrl-C stops it through the console's handler.
# Arguments: mozelabel.exe, the print_label example, a work folder.
set -euo pipefail
tool=$1
example=$2
work=$3
here=$(cd "$(dirname "$0")" && pwd)
wine_run=$here/../../scripts/wine-run
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
/usr/bin/python3 "$here/label_set.py" "$work/set"
picture=$work/set/picture.prn

fail() { echo "FAIL $*"; [ -f "$work/serve.err" ] && sed 's/^/  serve: /' "$work/serve.err"; exit 1; }

. "$here/wine_serve.sh"
wine_serve_start "$wine_run" "$tool" "$work/out" "$work/serve.out" "$work/serve.err"
[ -n "$port" ] || fail "serve ended or did not say where it listens"
trap 'kill "$runner" 2>/dev/null || true' EXIT

"$wine_run" "$example" "NET,127.0.0.1,$port" </dev/null || fail "print_label exited with $?"
"$wine_run" "$tool" send --port "NET,127.0.0.1,$port" - <"$picture" >"$work/send.out" \
  || fail "send - exited with $?"
for _ in $(seq 100); do
  grep -q '^connection 2 closed' "$work/out/vprinter.log" 2>/dev/null && break
  sleep 0.2
done

size=$(stat -c %s "$picture")
# The tool's standard output is text: its lines end with CR LF.
grep -qx "sent $size bytes"$'\r' "$work/send.out" || fail "send said: $(cat "$work/send.out")"
grep -q "^connection 2 closed after $size bytes\$" "$work/out/vprinter.log" \
  || fail "serve did not get the $size bytes: $(grep '^connection 2' "$work/out/vprinter.log")"
echo "ok send -: all $size bytes of a binary BITMAP label arrived"

read_back=$(zbarimg --quiet "$work/out/label-000001.png" 2>/dev/null | sort | tr '\n' ' ')
[ "$read_back" = "CODE-128:12345678 QR-Code:https://example.org " ] \
  || fail "zbarimg read '$read_back' from the C program's label"
echo "ok C program through the DLL: zbarimg reads $read_back"

"$wine_run" "$tool" render "Z:$picture" --out "Z:$work/rendered" >/dev/null 2>&1 || fail "render exited with $?"
mkdir -p "$work/served"
cp "$work/out/label-000002.png" "$work/served/label-000001.png"
grep '^label 2:' "$work/out/vprinter.log" | sed 's/^label 2: label-000002/label 1: label-000001/' \
  >"$work/served/vprinter.log"
/usr/bin/python3 "$here/compare_pictures.py" "$work/rendered" "$work/served" \
  || fail "the served picture is not the one render draws"
echo "ok the picture that came through send - is the one render draws from the file"
"$wine_run" "$tool" render - --out "Z:$work/rendered-stdin" <"$picture" >/dev/null 2>&1 || fail "render - exited with $?"
/usr/bin/python3 "$here/compare_pictures.py" "$work/rendered" "$work/rendered-stdin" \
  || fail "render - draws another picture than render of the file"
echo "ok render - reads standard input byte for byte"

# Ctrl-C: Wine turns SIGINT into the console's CTRL_C_EVENT. The signal
# goes to the Windows program's own process, not to the loader or start.exe
# that Wine may run in between.
exe_pid=$(ps -eo pid=,args= | awk -v out="$work/out" \
  'index($0, "mozelabel.exe serve") && index($0, out) && $2 !~ /(timeout|wine|wine64|start\.exe)$/ { print $1; exit }')
[ -n "$exe_pid" ] || fail "no serve process to interrupt"
kill -INT "$exe_pid"
status=0
wait "$runner" || status=$?
trap - EXIT
[ "$status" -eq 0 ] || fail "serve exited with $status after Ctrl-C"
grep -q "Ctrl-C again to quit now" "$work/serve.err" || fail "serve did not answer Ctrl-C"
grep -qx "stopped after 2 labels"$'\r' "$work/serve.out" || fail "serve said: $(cat "$work/serve.out")"
echo "ok Ctrl-C stops serve through the console's handler"
