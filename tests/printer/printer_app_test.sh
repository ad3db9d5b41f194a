#!/usr/bin/env bash
# mozelabel-printer in front of virtual printers, all on loopback ports of
# this run and in a private folder; DNS-SD is off and the system bus is out
# of reach, so nothing is advertised.
#   printer_app_test.sh MOZELABEL MOZELABEL_PRINTER [PART...]
# Parts: everywhere, identify, pictures, options, status, retry, web, cups
# (default: all of them).
set -u
cli=$1 app=$2
shift 2
parts=${*:-everywhere identify pictures options status retry web cups}
here=$(cd "$(dirname "$0")" && pwd)
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
. "$here/printer_app_env.sh"

# The printers: one per part, each in front of a virtual printer of its own.
# The conformance test leaves a job waiting for its last document, which
# holds its printer's queue for a while: it gets a printer of its own.
# The status part changes one virtual printer's status while both run, in
# this order: each reason must come and the one before it go.
status_values=(0x01 0x00 paper-jam out-of-paper 0x08 0x40 0x80 head-open,out-of-paper printing paused
  out-of-ribbon,other-error 0)
status_reasons=("cover-open" "none" "media-jam" "media-empty" "marker-supply-empty" "cover-open" "other"
  "cover-open,media-empty" "none" "other" "other,marker-supply-empty" "none")
# The conformance test runs against a printer of each kind: 203 dpi narrow
# and wide, 406 dpi.
conform_drivers=(ml-240 ml-310 ml-2100)
conform_name() { echo "conform_${1//-/_}"; }
for name in main queue away held status ident opts web; do start_vp "$name" || exit 1; done
for driver in "${conform_drivers[@]}"; do start_vp "$(conform_name "$driver")" || exit 1; done
# The printers that are away or out of paper at first.
stop_vp away
stop_vp held
printers=()
for name in main queue away held ident opts; do
  eval "printers+=(--printer \"$name,ml-240,NET,127.0.0.1,\$port_$name\")"
done
for driver in "${conform_drivers[@]}"; do
  name=$(conform_name "$driver")
  eval "printers+=(--printer \"$name,$driver,NET,127.0.0.1,\$port_$name\")"
done
printers+=(--printer "status,ml-310,NET,127.0.0.1,$port_status")
first_printer=main
start_app "${printers[@]}" || exit 1

for part in $parts; do
  case $part in
  everywhere)
    # CUPS's conformance test. The failures PAPPL's framework or a label
    # printer cannot avoid are named; any other fails this test.
    known="RFC 8011 section 4.2.5: Get-Printer-Attributes Operation (default)
PWG 5100.14 section 5.1/5.2 - Required Operations and Attributes"
    runs=()
    for driver in "${conform_drivers[@]}"; do
      ipptool -tI -f "$work/label.jpg" "$(uri "$(conform_name "$driver")")" ipp-everywhere.test \
        >"$work/everywhere-$driver.out" 2>&1 &
      runs+=($!)
    done
    wait "${runs[@]}"
    for driver in "${conform_drivers[@]}"; do
      out=$work/everywhere-$driver.out
      got=$(sed -n 's/^ *\(.*[^ ]\) *\[FAIL\]$/\1/p' "$out")
      passed=$(grep -c '\[PASS\]' "$out")
      if [ "$got" = "$known" ] && [ "$passed" -gt 20 ]; then
        pass "ipp-everywhere.test on $driver: $passed passed, only the known failures"
      else
        fail "ipp-everywhere.test on $driver: failures differ from the known ones:"
        grep -B1 -A12 '\[FAIL\]' "$out" >&2
      fi
      grep -A14 '\[FAIL\]' "$out" | grep -E 'EXPECTED|GOT'
    done
    ;;
  identify)
    # A label printer shows itself by feeding to the next label.
    if ipptool -t "$(uri ident)" identify-printer.test >"$work/identify.out" 2>&1 &&
      for _ in $(seq 50); do grep -q "since the last label: HOME" "$work/ident/vprinter.log" && break; sleep 0.1; done &&
      grep -q "since the last label: HOME" "$work/ident/vprinter.log" && [ "$(labels_in ident)" = 0 ]; then
      pass "Identify-Printer feeds to the next label and prints nothing"
    else
      fail "Identify-Printer: $(cat "$work/identify.out"); printer log: $(cat "$work/ident/vprinter.log")"
    fi
    ;;
  options)
    # Each job option as the label's commands show it: the case's ipptool
    # variables, the labels it gives, and what each label's log line holds.
    # Defaults: a PNG, 1 copy, the printer's darkness and speed, gap labels
    # of 50 x 30 mm with a 3 mm gap.
    option_cases=(
      "|1|media 50x30 mm, GAP 3 mm, speed 4, density 8, tear on, offset 0 mm"
      "copies=3|3|media 50x30 mm, GAP 3 mm, speed 4, density 8"
      "darkness=100 speed=5080|1|speed 2, density 15"
      "darkness=-100 speed=17780|1|speed 7, density 0"
      "darkness=-30|1|density 3"
      "tracking=mark gap=4|1|BLINE 4 mm"
      "tracking=continuous gap=4|1|GAP 0 mm"
      "gap=6|1|GAP 6 mm"
      "offset=5|1|tear on, offset 5 mm"
      "offset=-3|1|tear on, offset -3 mm"
      "width=4000 length=3000|1|320x240 dots; .*media 40x30 mm"
      "format=image/pwg-raster file=label.pwg|1|400x240 dots; .*media 50x30 mm"
      "format=image/pwg-raster file=label.pwg copies=2|2|PRINT.*media 50x30 mm"
      "format=image/pwg-raster file=wide.pwg scaling=fit|1|400x240 dots; .*media 50x30 mm"
    )
    for c in "${option_cases[@]}"; do
      IFS='|' read -r vars count want <<<"$c"
      declare -A v=([format]=image/png [file]=label.png [copies]=1 [darkness]=0 [speed]=0 [scaling]=auto
        [tracking]=gap [gap]=3 [offset]=0 [width]=5000 [length]=3000)
      for kv in $vars; do v[${kv%%=*}]=${kv#*=}; done
      defs=()
      for k in format copies darkness speed scaling tracking gap offset width length; do defs+=(-d "$k=${v[$k]}"); done
      before=$(labels_in opts)
      id=$(ipptool -tv -f "$work/${v[file]}" "${defs[@]}" "$(uri opts)" "$here/print-options.test" 2>&1 |
        sed -n 's/^ *job-id (integer) = //p' | head -1)
      if [ -z "$id" ] || ! wait_job opts "$id" completed || ! wait_labels opts $((before + count)); then
        fail "options '${vars:-none}': job ${id:-?} is $(job_state opts "${id:-0}") with $(($(labels_in opts) - before)) labels"
        continue
      fi
      sleep 0.3
      got=$(($(labels_in opts) - before))
      lines=$(label_lines opts "$count")
      if [ "$got" = "$count" ] && [ "$(grep -c -- "$want" <<<"$lines")" = "$count" ]; then
        pass "options '${vars:-none}': $count label(s) with '$want'"
      else
        fail "options '${vars:-none}': $got labels, not $count with '$want': $lines"
      fi
    done
    # A page wider than the label is refused, not cropped, unless the job
    # asks for it to be scaled.
    before=$(labels_in opts)
    id=$(ipptool -tv -f "$work/wide.pwg" -d format=image/pwg-raster -d copies=1 -d darkness=0 -d speed=0 \
      -d scaling=none -d tracking=gap -d gap=3 -d offset=0 -d width=5000 -d length=3000 "$(uri opts)" "$here/print-options.test" 2>&1 |
      sed -n 's/^ *job-id (integer) = //p' | head -1)
    wait_job opts "${id:-0}" aborted
    sleep 0.5
    msg=$(job_message opts "${id:-0}")
    if [ "$(job_state opts "${id:-0}")" = aborted ] && [ "$(labels_in opts)" = "$before" ] && [[ $msg == *800* ]]; then
      pass "a page wider than the label is refused: $msg"
    else
      fail "a wide page without scaling: job $(job_state opts "${id:-0}"), $(($(labels_in opts) - before)) labels, '$msg'"
    fi
    # Tear-off or applicator, the offset and the gap are printer settings,
    # which a job that names none of them takes.
    ipptool -tv -d mode=applicator -d offset=4 -d gap=5 "$(uri opts)" "$here/label-mode.test" >"$work/label-mode.out" 2>&1 ||
      fail "the label mode could not be set: $(cat "$work/label-mode.out")"
    before=$(labels_in opts)
    id=$(print_file opts "$work/label.png")
    if wait_job opts "${id:-0}" completed && wait_labels opts $((before + 1)) &&
      label_lines opts 1 | grep -q "GAP 5 mm, .*tear off, offset 4 mm"; then
      pass "the printer's applicator mode, 4 mm offset and 5 mm gap reach the label"
    else
      fail "label mode: $(label_lines opts 1)"
    fi
    ipptool -t -d mode=tear-off -d offset=0 -d gap=3 "$(uri opts)" "$here/label-mode.test" >/dev/null 2>&1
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
    for i in "${!status_values[@]}"; do
      set_status status "${status_values[i]}"
      if wait_reasons status "${status_reasons[i]}"; then
        pass "status ${status_values[i]} is ${status_reasons[i]}"
      else
        fail "status ${status_values[i]}: printer-state-reasons '$(reasons_of status)', not '${status_reasons[i]}'"
      fi
    done
    stop_vp status
    wait_reasons status offline && pass "a printer that refuses connections is offline" ||
      fail "a stopped printer's reasons are '$(reasons_of status)', not 'offline'"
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
  web)
    # A network printer added on the web interface's Add Printer page, as a
    # browser does it: the form's session token, "Network Printer" and its
    # address, and a driver.
    page=http://127.0.0.1:$app_port/addprinter
    jar=$work/cookies
    form=$(curl -s -c "$jar" -b "$jar" "$page")
    token=$(sed -n 's/.*name="session" value="\([^"]*\)".*/\1/p' <<<"$form" | head -1)
    grep -q '<option value="socket">' <<<"$form" && grep -q '<option value="ml-240">' <<<"$form" &&
      pass "Add Printer offers network printers and the label drivers" ||
      fail "the Add Printer page lacks the network printer or the drivers"
    add() {  # NAME HOSTNAME [TOKEN]
      curl -s -o /dev/null -w '%{http_code} %{redirect_url}' -c "$jar" -b "$jar" -d "session=${3-$token}" \
        -d "printer_name=$1" -d device_uri=socket --data-urlencode "hostname=$2" -d driver_name=ml-240 "$page"
    }
    # A form without its token is refused, and so is a bad port.
    add forged "127.0.0.1:$port_web" "" >/dev/null
    add badport "127.0.0.1:70000" >/dev/null
    for name in forged badport; do
      ipptool -q "$(uri "$name")" get-printer-attributes.test 2>/dev/null &&
        fail "the web form made printer '$name'" || pass "the web form refused printer '$name'"
    done
    got=$(add webnet "127.0.0.1:$port_web")
    if [[ $got == "302 "*/webnet ]] && ipptool -q "$(uri webnet)" get-printer-attributes.test; then
      pass "the web form added printer webnet ($got)"
      id=$(print_file webnet "$work/label.png")
      if wait_job webnet "${id:-0}" completed && wait_labels web 1 && reads_both "$work/web/label-000001.png"; then
        pass "the printer added on the web prints a label that reads"
      else
        fail "the web printer's job is $(job_state webnet "${id:-0}") with $(labels_in web) labels"
      fi
      # The application speaks to the printer only through the SDK: no
      # connection of the framework's own sits open and silent beside it.
      idle=$(grep -c 'closed after 0 bytes' "$work/web/vprinter.log")
      [ "$idle" = 0 ] && pass "no idle connection to the network printer" ||
        fail "$idle idle connections to the web printer: $(cat "$work/web/vprinter.log")"
    else
      fail "the web form did not add the printer: '$got'; $(tail -3 "$work/app.err")"
    fi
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
