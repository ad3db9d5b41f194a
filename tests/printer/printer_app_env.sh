# What the printer application's test and its load run share: a private
# folder and environment, virtual printers on free loopback ports, the
# fixture label, and IPP requests through ipptool. Sourced with cli, app
# and here set; the caller defines fail().
work=$(mktemp -d "${TMPDIR:-/tmp}/moze-printer-app.XXXXXX")
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
export HOME=$work/home DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/no-bus
mkdir -p "$HOME"
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# start_vp NAME [STATUS] [PORT]: a virtual printer writing into $work/NAME,
# on PORT or, the first time, on a port it picks itself; port_NAME holds it.
# set_status NAME STATUS changes its status while it runs.
start_vp() {
  local name=$1 status=${2:-0} port=${3:-0} line
  rm -rf "${work:?}/$name" "$work/$name.status"
  "$cli" serve --listen "127.0.0.1:$port" --out "$work/$name" --status "$status" --status-file "$work/$name.status" \
    >"$work/$name.out" 2>"$work/$name.err" &
  pids+=($!)
  eval "vp_$name=$!"
  for _ in $(seq 100); do
    line=$(grep -m1 "^listening on" "$work/$name.out" 2>/dev/null)
    if [ -n "$line" ]; then
      line=${line#listening on 127.0.0.1:}
      eval "port_$name=${line%%,*}"
      return 0
    fi
    sleep 0.05
  done
  fail "virtual printer $name did not start: $(cat "$work/$name.err")"
  return 1
}
set_status() {
  echo "$2" >"$work/$1.status.new" && mv "$work/$1.status.new" "$work/$1.status"
}
stop_vp() {
  local pid
  eval "pid=\$vp_$1"
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}
labels_in() { ls "$work/$1"/label-*.png 2>/dev/null | wc -l; }
# wait_labels NAME COUNT: true once NAME holds COUNT labels (10 s at most).
wait_labels() {
  for _ in $(seq 200); do [ "$(labels_in "$1")" -ge "$2" ] && return 0; sleep 0.05; done
  return 1
}
# reads_both PNG: zbarimg finds the Code 128 and the QR code of the fixture.
reads_both() {
  local found
  found=$(zbarimg -q "$1" 2>/dev/null)
  grep -qx "CODE-128:MOZE-12345" <<<"$found" && grep -qx "QR-Code:https://example.org/q" <<<"$found"
}

# The fixture: a label with both symbols, drawn by the virtual printer, as
# PNG, JPEG and PDF (50 x 30 mm at 203 dpi).
sed 's/$/\r/' "$here/fixture.prn.in" >"$work/fixture.prn"
"$cli" render "$work/fixture.prn" --out "$work/fixture" >/dev/null 2>&1
cp "$work/fixture/label-000001.png" "$work/label.png"
convert "$work/label.png" -quality 95 "$work/label.jpg"
python3 "$here/make_pdf.py" "$work/label.jpg" 203 "$work/label.pdf"
reads_both "$work/label.png" && reads_both "$work/label.jpg" || { echo "FAIL: the fixture itself does not read" >&2; exit 1; }
# The same page as the PWG raster a driverless client sends, and a page
# twice as wide as the label (100 x 30 mm).
to_pwg() { gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pwgraster -r203 -dcupsColorSpace=18 -dcupsBitsPerColor=8 \
  -sOutputFile="$2" "$1" >/dev/null 2>&1; }
to_pwg "$work/label.pdf" "$work/label.pwg"
convert "$work/label.png" -background white -gravity west -extent 800x240 -quality 95 "$work/wide.jpg"
python3 "$here/make_pdf.py" "$work/wide.jpg" 203 "$work/wide.pdf"
to_pwg "$work/wide.pdf" "$work/wide.pwg"
[ -s "$work/label.pwg" ] && [ -s "$work/wide.pwg" ] || { echo "FAIL: no PWG raster fixtures" >&2; exit 1; }

# start_app ARGS...: the printer application on a free loopback port, with
# DNS-SD off; waits until printer $first_printer answers. A port taken
# between choosing and binding it is chosen again.
start_app() {
  for _ in 1 2 3; do
    app_port=$(free_port)
    "$app" --listen "127.0.0.1:$app_port" --state-dir "$work/state" --no-dnssd --retry-ms 200 \
      --log-level "${MOZE_PRINTER_APP_LOG_LEVEL:-info}" "$@" >"$work/app.out" 2>"$work/app.err" &
    app_pid=$!
    pids+=($app_pid)
    for _ in $(seq 100); do
      ipptool -q "$(uri "$first_printer")" get-printer-attributes.test 2>/dev/null && return 0
      kill -0 "$app_pid" 2>/dev/null || break
      sleep 0.1
    done
    grep -q "cannot listen" "$work/app.err" || break
  done
  echo "FAIL: the printer application does not answer" >&2
  cat "$work/app.err" >&2
  return 1
}
uri() { echo "ipp://127.0.0.1:$app_port/ipp/print/$1"; }

# print_file PRINTER FILE: submits the file, prints its job id.
print_file() {
  ipptool -tv -f "$2" "$(uri "$1")" print-job.test 2>&1 | sed -n 's/^ *job-id (integer) = //p' | head -1
}
# label_lines NAME COUNT: the last COUNT labels of NAME, each as its log
# line and its media line joined ("label 3: ... dots; ...; media 50x30 mm, ...").
label_lines() {
  awk '/^label [0-9]+: / { line = $0 } /^media of label / { sub(/^media of label [0-9]+: /, ""); print line "; media " $0 }' \
    "$work/$1/vprinter.log" 2>/dev/null | tail -n "$2"
}
job_state() {
  ipptool -tv -d "job_id=$2" "$(uri "$1")" "$here/job-state.test" 2>&1 | sed -n 's/^ *job-state (enum) = //p' | head -1
}
job_message() {
  ipptool -tv -d "job_id=$2" "$(uri "$1")" "$here/job-state.test" 2>&1 |
    sed -n 's/^ *job-state-message ([^)]*) = //p' | head -1
}
# wait_job PRINTER ID STATE: true once the job is in STATE (10 s at most).
wait_job() {
  for _ in $(seq 100); do [ "$(job_state "$1" "$2")" = "$3" ] && return 0; sleep 0.1; done
  return 1
}
reasons_of() {
  ipptool -tv "$(uri "$1")" get-printer-attributes.test 2>&1 |
    sed -n 's/^ *printer-state-reasons ([^)]*) = //p' | head -1
}
# wait_reasons PRINTER REASONS: true once the printer shows REASONS (the
# state is asked for at most once a second; 6 s at most).
wait_reasons() {
  for _ in $(seq 60); do [ "$(reasons_of "$1")" = "$2" ] && return 0; sleep 0.1; done
  return 1
}

