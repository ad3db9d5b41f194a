#!/usr/bin/env bash
# The Windows tool draws what the Linux tool draws: the label-file set
# (label_set.py) rendered by both at three resolutions must give the same
# pictures, dot for dot, and the same label lines in the log; so must the
# demo, which prints through the library to the virtual printer's server.
# Arguments: the Linux mozelabel, mozelabel.exe, a work folder.
set -euo pipefail
native=$1
tool=$2
work=$3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
/usr/bin/python3 "$here/label_set.py" "$work/set"
files=("$work"/set/*.prn)
status=0
for dpi in 203 300 406; do
  "$native" render "${files[@]}" --out "$work/linux-$dpi" --dpi "$dpi" >"$work/linux-$dpi.log" 2>&1 \
    || { echo "FAIL the Linux tool at $dpi dpi:"; cat "$work/linux-$dpi.log"; status=1; continue; }
  "$here/../../scripts/wine-run" "$tool" render "${files[@]/#/Z:}" --out "Z:$work/windows-$dpi" --dpi "$dpi" \
    >"$work/windows-$dpi.log" 2>&1 </dev/null \
    || { echo "FAIL the Windows tool at $dpi dpi:"; cat "$work/windows-$dpi.log"; status=1; continue; }
  echo "at $dpi dpi:"
  /usr/bin/python3 "$here/compare_pictures.py" "$work/linux-$dpi" "$work/windows-$dpi" || status=1
done
"$native" demo --out "$work/linux-demo" >"$work/linux-demo.log" 2>&1 \
  || { echo "FAIL the Linux demo:"; cat "$work/linux-demo.log"; status=1; }
"$here/../../scripts/wine-run" "$tool" demo --out "Z:$work/windows-demo" >"$work/windows-demo.log" 2>&1 </dev/null \
  || { echo "FAIL the Windows demo:"; cat "$work/windows-demo.log"; status=1; }
echo "demo:"
/usr/bin/python3 "$here/compare_pictures.py" "$work/linux-demo" "$work/windows-demo" || status=1
exit $status
