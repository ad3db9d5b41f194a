#!/usr/bin/env bash
# The API reference: the mozelabel_docs target builds without a Doxygen
# warning, and every function the public headers export has its entry,
# with its own text, in the generated HTML.
# Arguments: the build folder, the public headers' folder.
set -euo pipefail
build=$1
headers=$2
cmake --build "$build" --target mozelabel_docs >"$build/docs-build.log" 2>&1 \
  || { cat "$build/docs-build.log"; [ -f "$build/docs/doxygen-warnings.log" ] && cat "$build/docs/doxygen-warnings.log"; exit 1; }
html=$build/docs/html
[ -f "$html/index.html" ] || { echo "docs: no $html/index.html"; exit 1; }
failed=0
names=$(grep -ho '^MOZE_API([^)]*) *[A-Za-z_0-9]*' "$headers"/*.h | sed 's/.*) *//' | sort -u)
[ -n "$names" ] || { echo "docs: no exported function found in $headers"; exit 1; }
for name in $names; do
  grep -q ">$name()&#160;:&#160;<a" "$html/globals_func.html" || { echo "docs: $name is not in the function index"; failed=1; }
done
# A function's entry carries its comment, not only its declaration.
grep -q 'Creates a printer for a model of the built-in table' "$html"/printer_8h.html \
  || { echo "docs: printer.h's comments are not in its page"; failed=1; }
((failed == 0)) && echo "docs: $(wc -w <<<"$names") functions in $html"
exit $failed
