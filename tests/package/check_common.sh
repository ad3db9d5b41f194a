# Sourced by the package and build checks once `work` holds their work
# folder: sets here and top, empties work (made absolute), and keeps a
# failure counter that finish_checks reports and exits with.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(cd "$here/../.." && pwd)
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
failed=0
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }
finish_checks() {  # the number of checks the script makes
  local checks=${1:-1}
  if [ "$failed" -eq 0 ]; then echo "$checks passed, 0 failed"; else echo "0 passed, $checks failed"; fi
  [ "$failed" -eq 0 ]
}
