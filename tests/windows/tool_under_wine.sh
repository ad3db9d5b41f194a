#!/usr/bin/env bash
# The Windows tool's own conventions under Wine: "/?" asks for help as
# --help does, and a folder given to send is named as one.
# Usage: tool_under_wine.sh WINE_RUN MOZELABEL_EXE SCRATCH
set -u
wine_run=$1 exe=$2 scratch=$3
rm -rf "$scratch" && mkdir -p "$scratch/folder"
status=0
fail() { echo "FAIL: $*"; status=1; }

for form in "/?" "--help"; do
  out=$("$wine_run" "$exe" "$form" 2>&1) || fail "'$form' exited $?: $out"
  case $out in "usage: mozelabel VERB"*) ;; *) fail "'$form' printed: $out" ;; esac
done
for verb in send error; do
  out=$("$wine_run" "$exe" $verb "/?" 2>&1) || fail "'$verb /?' exited $?: $out"
  case $out in "usage: mozelabel $verb"*) ;; *) fail "'$verb /?' printed: $out" ;; esac
done

# Port 1 on loopback refuses: the folder must be named before any connection.
folder=$(winepath -w "$scratch/folder" 2>/dev/null)
out=$("$wine_run" "$exe" send --port NET,127.0.0.1,1 "$folder" 2>&1)
code=$?
[ "$code" -eq 1 ] || fail "send of a folder exited $code"
case $out in *"cannot send '$folder': Is a directory"*) ;; *) fail "send of a folder printed: $out" ;; esac

[ $status -eq 0 ] && echo "tool under Wine: help and folder checks passed"
exit $status
