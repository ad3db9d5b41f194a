#!/usr/bin/env bash
# mozelabel queues on an English-locale prefix, whose ANSI code page (1252)
# has no Chinese, over made-up queues: a queue named 标签打印机 shows under
# its own name on a console, in columns that line up, and its setting is
# read by that name, as the ASCII-named queue's is; redirected, the name is
# the code page's '?'s and the setting is still there.
# Usage: queues_under_wine.sh WINE_RUN MADE_UP_QUEUES_EXE SCRATCH
set -u
wine_run=$1 exe=$2 scratch=$3
here=$(cd "$(dirname "$0")" && pwd)
export LC_ALL=C.UTF-8
rm -rf "$scratch" && mkdir -p "$scratch"
status=0
fail() { echo "FAIL: $*"; status=1; }
. "$here/wine_console.sh"

case ${LANG:-}${LC_CTYPE:-} in *zh_*) fail "the test needs an English locale, not ${LANG:-}${LC_CTYPE:-}" ;; esac

# The console's table, its columns lined up by the two columns each Chinese
# character takes.
out=$(wine_console "$scratch" "$wine_run" "$exe" queues)
expected='QUEUE       SETTING       PORT
标签打印机  NET,10.0.0.5  IP_10.0.0.5
Label       COM2,19200    COM2:'
[ "$out" = "$expected" ] || fail "the console showed
$out
and not
$expected"

# A row of the table: name, setting and port, two spaces or more apart.
row() { printf '%s\n' "$1" | grep -qE "^$2 {2,}$3 {2,}$4 *$"; }

"$wine_run" "$exe" queues >"$scratch/redirected.out" 2>&1 || fail "redirected queues exited $?"
redirected=$(tr -d '\r' <"$scratch/redirected.out")
row "$redirected" '\?\?\?\?\?' 'NET,10\.0\.0\.5' 'IP_10\.0\.0\.5' \
  || fail "redirected queues gave no row for 标签打印机: '$redirected'"
row "$redirected" 'Label' 'COM2,19200' 'COM2:' || fail "redirected queues gave no row for Label: '$redirected'"

[ $status -eq 0 ] && echo "queues under Wine: a Chinese queue name listed whole with its setting"
exit $status
