# Sourced by the package checks, with their two arguments: the package file
# and a work folder. Sets package (absolute path), work (emptied), here and
# top, and a failure counter that finish_checks reports and exits with.
package=$(realpath "$1")
work=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(cd "$here/../.." && pwd)
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
failed=0
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }
finish_checks() {
  if [ "$failed" -eq 0 ]; then echo "1 passed, 0 failed"; else echo "0 passed, 1 failed"; fi
  [ "$failed" -eq 0 ]
}
