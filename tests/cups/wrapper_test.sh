#!/usr/bin/env bash
# The private cupsd wrapper: the command's status comes back, and the server
# and its folder are gone afterwards, whether the command ends, fails or the
# wrapper is terminated.
set -u
here=$(cd "$(dirname "$0")" && pwd)
wrapper=$here/with-cupsd
work=$(mktemp -d "${TMPDIR:-/tmp}/moze-wrapper.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Records the command's pid, the folder, and whether the server answered.
probe='echo $$ >"$0.pid"; echo "$MOZE_CUPSD_DIR" >"$0"; lpstat -r >"$0.state" 2>&1'

check_gone() {  # what
  local dir
  dir=$(cat "$work/dir" 2>/dev/null)
  [ -n "$dir" ] || { fail "$1: the command did not run"; return; }
  [ ! -e "$dir" ] || fail "$1: $dir is still there"
  if pgrep -f -- "-c $dir/etc/cupsd.conf" >/dev/null; then fail "$1: the cupsd of $dir still runs"; fi
}

for status in 0 3; do
  rm -f "$work/dir"
  bash "$wrapper" sh -c "$probe; exit $status" "$work/dir"
  got=$?
  [ "$got" = "$status" ] || fail "exit $status came back as $got"
  grep -q "scheduler is running" "$work/dir.state" || fail "exit $status: no scheduler while the command ran"
  check_gone "exit $status"
done

rm -f "$work/dir"
bash "$wrapper" sh -c "$probe; exec sleep 60" "$work/dir" &
pid=$!
for _ in $(seq 100); do [ -s "$work/dir" ] && break; sleep 0.1; done
kill -TERM "$pid"
wait "$pid"
got=$?
[ "$got" = 143 ] || fail "terminated wrapper exited with $got"
check_gone "terminated"
for _ in $(seq 50); do kill -0 "$(cat "$work/dir.pid")" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$(cat "$work/dir.pid")" 2>/dev/null; then fail "terminated: the command still runs"; fi

((failures == 0)) && echo "wrapper: all checks passed"
exit $((failures != 0))
