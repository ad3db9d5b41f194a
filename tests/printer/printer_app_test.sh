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
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
. "$here/printer_app_env.sh"

# The printers: one per part, each in front of a virtual printer of its own.
# The conformance test leaves a job waiting for its last document, which
# holds its printer's queue for a while: it gets a printer of its own.
status_bytes=(0x00 0x01 0x02 0x04 0x08 0x40 0x80 0x05 0x20 0x10)
status_reasons=("none" "cover-open" "media-jam" "media-empty" "marker-supply-empty" "cover-open" "other"
  "cover-open,media-empty" "none" "other")
for name in main conform queue away held; do start_vp "$name" || exit 1; done
for i in "${!status_bytes[@]}"; do start_vp "status$i" "${status_bytes[i]}" || exit 1; done
# The printers that are away or out of paper at first.
stop_vp away
stop_vp held
printers=()
for name in main conform queue away held; do
  eval "printers+=(--printer \"$name,ml-240,NET,127.0.0.1,\$port_$name\")"
done
for i in "${!status_bytes[@]}"; do
  eval "printers+=(--printer \"status$i,ml-310,NET,127.0.0.1,\$port_status$i\")"
done
first_printer=main
start_app "${printers[@]}" || exit 1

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
    start_vp away 0 "$port_away"
    wait_job away "$id" completed || fail "the held job did not complete once the printer came"
    sleep 0.5
    n=$(labels_in away)
    [ "$n" = 1 ] && reads_both "$work/away/label-000001.png" && pass "the held job printed once" ||
      fail "the held job gave $n labels"
    # Held: the printer is out of paper; the job waits until it is not.
    start_vp held 0x04 "$port_held"
    id=$(print_file held "$work/label.png")
    sleep 1.5
    st=$(job_state held "$id")
    [ "$st" = "processing" ] && [ "$(labels_in held)" = 0 ] && pass "a job waits while the printer is out of paper" ||
      fail "job for a printer out of paper is $st with $(labels_in held) labels"
    [[ $(reasons_of held) == *media-empty* ]] && pass "the waiting printer shows media-empty" ||
      fail "printer out of paper shows '$(reasons_of held)'"
    stop_vp held
    start_vp held 0x00 "$port_held"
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
