# Sourced by the tests that print to 'mozelabel.exe serve' under Wine.
# wine_serve_start WINE_RUN EXE OUT_FOLDER STDOUT STDERR starts serve on a
# free loopback port with labels into OUT_FOLDER (a Linux path) and waits
# until it says where it listens: runner is its process, port the port
# (empty when serve ended or never said so).
wine_serve_start() {
  local wine_run=$1 exe=$2 out=$3 stdout=$4 stderr=$5
  MOZE_WINE_TIMEOUT=120 "$wine_run" "$exe" serve --listen 127.0.0.1:0 --out "Z:$out" \
    >"$stdout" 2>"$stderr" </dev/null &
  runner=$!
  port=
  for _ in $(seq 100); do
    port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\),.*/\1/p' "$stdout")
    [ -n "$port" ] && return 0
    kill -0 "$runner" 2>/dev/null || return 0
    sleep 0.2
  done
}
