#!/usr/bin/env bash
# mozelabel-printer in front of virtual printers, all on loopback ports of
# this run and in a private folder; DNS-SD is off and the system bus is out
# of reach, so nothing is advertised.
#   printer_app_test.sh MOZELABEL MOZELABEL_PRINTER [PART...]
# Parts: everywhere, pictures, status, retry, cups (default: all of them).
set -u
cli=$1 app=$2
shift 2
parts=${*:-everywhere pictures status retry cups}
here=$(cd "$(dirname "$0")" && pwd)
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
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# start_vp NAME PORT [STATUS]: a virtual printer writing into $work/NAME.
start_vp() {
  local name=$1 port=$2 status=${3:-0}
  rm -rf "${work:?}/$name"
  "$cli" serve --listen "127.0.0.1:$port" --out "$work/$name" --status "$status" \
    >"$work/$name.out" 2>"$work/$name.err" &
  pids+=($!)
  eval "vp_$name=$!"
  for _ in $(seq 100); do grep -q "^listening on" "$work/$name.out" 2>/dev/null && return 0; sleep 0.05; done
  fail "virtual printer $name did not start: $(cat "$work/$name.err")"
  return 1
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

# The printers: one per part, each in front of a virtual printer of its own.
app_port=$(free_port)
port_main=$(free_port) port_away=$(free_port) port_held=$(free_port)
port_conform=$(free_port) port_queue=$(free_port)
status_bytes=(0x00 0x01 0x02 0x04 0x08 0x40 0x80 0x05 0x20 0x10)
status_reasons=("none" "cover-open" "media-jam" "media-empty" "marker-supply-empty" "cover-open" "other"
  "cover-open,media-empty" "none" "other")
# The conformance test leaves a job waiting for its last document, which
# holds its printer's queue for a while: it gets a printer of its own.
printers=(--printer "main,ml-240,NET,127.0.0.1,$port_main" --printer "conform,ml-240,NET,127.0.0.1,$port_conform"
  --printer "queue,ml-240,NET,127.0.0.1,$port_queue" --printer "away,ml-240,NET,127.0.0.1,$port_away"
  --printer "held,ml-240,NET,127.0.0.1,$port_held")
status_ports=()
for i in "${!status_bytes[@]}"; do
  status_ports[i]=$(free_port)
  printers+=(--printer "status$i,ml-310,NET,127.0.0.1,${status_ports[i]}")
done
start_vp main "$port_main" && start_vp conform "$port_conform" && start_vp queue "$port_queue" || exit 1
"$app" --listen "127.0.0.1:$app_port" --state-dir "$work/state" --no-dnssd --retry-ms 200 --log-level "${MOZE_PRINTER_APP_LOG_LEVEL:-info}" "${printers[@]}" \
  >"$work/app.out" 2>"$work/app.err" &
pids+=($!)
app_pid=$!
uri() { echo "ipp://127.0.0.1:$app_port/ipp/print/$1"; }
for _ in $(seq 100); do ipptool -q "$(uri main)" get-printer-attributes.test 2>/dev/null && break; sleep 0.1; done
ipptool -q "$(uri main)" get-printer-attributes.test || { echo "FAIL: the printer application does not answer" >&2; cat "$work/app.err" >&2; exit 1; }

# print_file PRINTER FILE: submits the file, prints its job id.
print_file() {
  ipptool -tv -f "$2" "$(uri "$1")" print-job.test 2>&1 | sed -n 's/^ *job-id (integer) = //p' | head -1
}
job_state() {
  ipptool -tv -d "job_id=$2" "$(uri "$1")" "$here/job-state.test" 2>&1 | sed -n 's/^ *job-state (enum) = //p' | head -1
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

for part in $parts; do
  case $part in
  everywhere)
    # CUPS's conformance test. The failures PAPPL's framework or a label
    # printer cannot avoid are named; any other fails this test.
    known="RFC 8011 section 4.2.5: Get-Printer-Attributes Operation (default)
PWG 5100.14 section 5.1/5.2 - Required Operations and Attributes"
    ipptool -tI -f "$work/label.jpg" "$(uri conform)" ipp-everywhere.test >"$work/everywhere.out" 2>&1
    got=$(sed -n 's/^ *\(.*[^ ]\) *\[FAIL\]$/\1/p' "$work/everywhere.out")
    passed=$(grep -c '\[PASS\]' "$work/everywhere.out")
    if [ "$got" = "$known" ] && [ "$passed" -gt 20 ]; then
      pass "ipp-everywhere.test: $passed passed, only the known failure"
    else
      fail "ipp-everywhere.test failures differ from the known one:"
      grep -B1 -A12 '\[FAIL\]' "$work/everywhere.out" >&2
    fi
    grep -A14 '\[FAIL\]' "$work/everywhere.out" | grep -E 'EXPECTED|GOT'
    ;;
  pictures)
    before=$(labels_in main)
    for f in label.png label.jpg; do
      id=$(print_file main "$work/$f")
      if [ -z "$id" ] || ! wait_job main "$id" completed; then
        fail "$f: job ${id:-?} did not complete ($(job_state main "${id:-0}"))"
        continue
      fi
      before=$((before + 1))
      if ! wait_labels main "$before"; then fail "$f: no label arrived"; continue; fi
      newest=$(ls -t "$work/main"/label-*.png | head -1)
      reads_both "$newest" && pass "$f printed as a label that reads" || fail "$f: $newest does not read"
    done
    ;;
  status)
    for i in "${!status_bytes[@]}"; do start_vp "status$i" "${status_ports[i]}" "${status_bytes[i]}"; done
    for i in "${!status_bytes[@]}"; do
      got=$(reasons_of "status$i")
      [ "$got" = "${status_reasons[i]}" ] && pass "status ${status_bytes[i]} is $got" ||
        fail "status ${status_bytes[i]}: printer-state-reasons '$got', not '${status_reasons[i]}'"
    done
    stop_vp status3
    sleep 2.1  # the state is asked for at most once a second
    got=$(reasons_of status3)
    [ "$got" = "offline" ] && pass "a printer that refuses connections is offline" ||
      fail "a stopped printer's reasons are '$got', not 'offline'"
    ;;
  retry)
    # Away: nothing listens yet. The job waits, then prints once.
    id=$(print_file away "$work/label.png")
    sleep 1.5
    st=$(job_state away "$id")
    [ "$st" = "processing" ] && pass "a job for an absent printer waits ($st)" || fail "job for an absent printer is $st"
    [[ $(reasons_of away) == *offline* ]] && pass "the waiting printer is offline" || fail "waiting printer not offline"
    start_vp away "$port_away"
    wait_job away "$id" completed || fail "the held job did not complete once the printer came"
    sleep 0.5
    n=$(labels_in away)
    [ "$n" = 1 ] && reads_both "$work/away/label-000001.png" && pass "the held job printed once" ||
      fail "the held job gave $n labels"
    # Held: the printer is out of paper; the job waits until it is not.
    start_vp held "$port_held" 0x04
    id=$(print_file held "$work/label.png")
    sleep 1.5
    st=$(job_state held "$id")
    [ "$st" = "processing" ] && [ "$(labels_in held)" = 0 ] && pass "a job waits while the printer is out of paper" ||
      fail "job for a printer out of paper is $st with $(labels_in held) labels"
    [[ $(reasons_of held) == *media-empty* ]] && pass "the waiting printer shows media-empty" ||
      fail "printer out of paper shows '$(reasons_of held)'"
    stop_vp held
    start_vp held "$port_held" 0x00
    wait_job held "$id" completed || fail "the job did not complete once paper was in"
    sleep 0.5
    n=$(labels_in held)
    [ "$n" = 1 ] && pass "the job held for paper printed once" || fail "the job held for paper gave $n labels"
    ;;
  cups)
    # A driverless queue of a private cupsd prints a PDF through its filters.
    cat >"$work/cups-part.sh" <<SH
lpadmin -p labels -E -v "$(uri queue)" -m everywhere || exit 1
# cupsd makes the queue's PPD from the printer's attributes after lpadmin
# returns; until then the queue would pass the PDF on unfiltered.
ppd=\$MOZE_CUPSD_DIR/etc/ppd/labels.ppd
for _ in \$(seq 100); do grep -qs '^\*cupsFilter2' "\$ppd" && break; sleep 0.1; done
lp -d labels "$work/label.pdf" || exit 1
for _ in \$(seq 300); do [ -e "$work/queue/label-000001.png" ] && exit 0; sleep 0.1; done
lpstat -l -o
tail -20 "\$MOZE_CUPSD_DIR/log/error_log"
exit 1
SH
    if ! bash "$here/../cups/with-cupsd" bash "$work/cups-part.sh" >"$work/cups.out" 2>&1; then
      fail "the PDF from the CUPS queue did not arrive: $(cat "$work/cups.out")"
    else
      sleep 0.3
      label=$work/queue/label-000001.png
      [ "$(labels_in queue)" = 1 ] || fail "the PDF gave $(labels_in queue) labels"
      reads_both "$label" && pass "a PDF through a driverless CUPS queue printed a label that reads" ||
        fail "the PDF's label does not read: $(zbarimg -q "$label" 2>&1)"
      [ -n "${MOZE_KEEP_PDF_LABEL:-}" ] && cp "$label" "$MOZE_KEEP_PDF_LABEL"
    fi
    ;;
  *)
    fail "no part '$part'"
    ;;
  esac
done

kill -0 "$app_pid" 2>/dev/null || fail "the printer application died: $(tail -5 "$work/app.err")"
if ((failures)); then
  echo "--- application log, jobs" >&2
  grep -E '\[Job [0-9]+\]' "$work/app.err" | tail -40 >&2
fi
((failures == 0)) && echo "printer application: all checks passed"
exit $((failures != 0))
