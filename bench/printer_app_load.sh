#!/usr/bin/env bash
# Load on mozelabel-printer: PRINTERS printers, each in front of a virtual
# printer of its own, and JOBS PNG jobs sent by CLIENTS clients at once;
# every label is counted, and the jobs per second from the first request to
# the last label are printed. Loopback only, DNS-SD off.
#   printer_app_load.sh MOZELABEL MOZELABEL_PRINTER [PRINTERS [JOBS [CLIENTS]]]
set -u
cli=$1 app=$2
printers_n=${3:-8} jobs=${4:-200} clients=${5:-4}
here=$(cd "$(dirname "$0")/../tests/printer" && pwd)
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
. "$here/printer_app_env.sh"

args=()
for ((p = 0; p < printers_n; p++)); do
  start_vp "load$p" || exit 1
  eval "args+=(--printer \"load$p,ml-240,NET,127.0.0.1,\$port_load$p\")"
done
first_printer=load0
start_app "${args[@]}" || exit 1

# Client c sends jobs c, c + CLIENTS, ... to printer (job mod PRINTERS).
client() {
  local c=$1 j
  for ((j = c; j < jobs; j += clients)); do
    ipptool -q -f "$work/label.png" "$(uri "load$((j % printers_n))")" print-job.test || echo "job $j refused" >&2
  done
}
start=$(date +%s.%N)
client_pids=()
for ((c = 0; c < clients; c++)); do
  client "$c" &
  client_pids+=($!)
done
total() { local n=0 p; for ((p = 0; p < printers_n; p++)); do n=$((n + $(labels_in "load$p"))); done; echo "$n"; }
for _ in $(seq 1200); do
  [ "$(total)" -ge "$jobs" ] && break
  sleep 0.05
done
end=$(date +%s.%N)
wait "${client_pids[@]}"
sleep 0.5
got=$(total)
completed=$(grep -c '\] Completed, job-impressions-completed=1' "$work/app.err")
aborted=$(grep -c '\] Aborted' "$work/app.err")
for ((p = 0; p < printers_n; p++)); do
  want=$(( (jobs + printers_n - 1 - p) / printers_n ))
  [ "$(labels_in "load$p")" = "$want" ] || fail "printer load$p: $(labels_in "load$p") labels, not $want"
done
[ "$got" = "$jobs" ] || fail "$got labels for $jobs jobs"
[ "$completed" = "$jobs" ] || fail "$completed jobs completed, $aborted aborted"
reads_both "$work/load0/label-000001.png" || fail "the first label does not read"
awk -v n="$jobs" -v p="$printers_n" -v c="$clients" -v got="$got" -v s="$start" -v e="$end" -v done="$completed" \
  'BEGIN { printf "%d printers, %d jobs from %d clients: %d labels, %d jobs completed, %.1f s, %.1f jobs/s\n",
           p, n, c, got, done, e - s, n / (e - s) }'
exit $((failures != 0))
