#!/usr/bin/env bash
# The Debian package: lintian's errors, its files against
# deb-contents.txt, its runtime dependencies and udev steps, its manual
# page, and an application built against it unpacked (dpkg-deb -x), with
# pkg-config and with find_package.
# Arguments: the .deb, a work folder.
set -euo pipefail
deb=$(realpath "$1")
work=$2
. "$(dirname "$0")/check_common.sh"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)

{
  grep -v '^#' "$here/deb-contents.txt" | sed "s|MULTIARCH|$multiarch|"
  (cd "$top/include" && ls mozelabel/*.h | sed 's|^|/usr/include/|')
} | sort >"$work/expected"
# File and link names only (a link's target follows " -> ").
dpkg-deb -c "$deb" | grep -v '^d' | sed -e 's/ -> .*//' -e 's/.* \.\//\//' | sort >"$work/files"
# The API reference's many pages are Doxygen's to name: its index stands for them.
html=/usr/share/doc/mozelabel/html
grep -qx "$html/index.html" "$work/files" || fail "no API reference ($html/index.html)"
grep -v "^$html/" "$work/files" >"$work/actual" || true
if ! diff -u "$work/expected" "$work/actual" >"$work/diff"; then
  fail "package contents differ from the list (- expected, + found):"
  grep '^[-+][^-+]' "$work/diff" || true
fi

# Any error lintian finds fails (so does a lintian that cannot run); its
# warnings are shown.
lintian_rc=0
lintian --fail-on error "$deb" >"$work/lintian" 2>&1 || lintian_rc=$?
grep -v '^running with root privileges' "$work/lintian" || true
[ "$lintian_rc" = 0 ] || fail "lintian reports errors (exit $lintian_rc)"

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libusb-1.0-0 libcups2 libpng16-16 libjpeg62-turbo libraqm0 libfontconfig1 libfreetype6 fonts-dejavu-core fonts-wqy-microhei libpappl1; do
  grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
dpkg-deb -e "$deb" "$work/control"
for script in postinst postrm; do
  [ -x "$work/control/$script" ] || { fail "no $script"; continue; }
  grep -q 'udevadm control --reload-rules' "$work/control/$script" || fail "$script does not reload udev"
  sh -n "$work/control/$script" || fail "$script is not valid sh"
done
grep -q ldconfig "$work/control/triggers" 2>/dev/null || fail "no ldconfig trigger"

# An application built against the unpacked package; its pkg-config file
# names /usr, which the unpacked copy stands in for.
dpkg-deb -x "$deb" "$work/root"
libdir=$work/root/usr/lib/$multiarch
grep -qx 'prefix=/usr' "$libdir/pkgconfig/mozelabel.pc" || fail "the pkg-config file does not name prefix=/usr"
# The manual page holds every verb's help, as the tool gives it.
zcat "$work/root/usr/share/man/man1/mozelabel.1.gz" | sed 's/\\-/-/g' >"$work/manpage"
for verb in $(LD_LIBRARY_PATH="$libdir" "$work/root/usr/bin/mozelabel" help | sed -n 's/^  \([a-z]*\) .*/\1/p'); do
  usage=$(LD_LIBRARY_PATH="$libdir" "$work/root/usr/bin/mozelabel" help "$verb" | sed -n 1p)
  grep -qxF -- "$usage" "$work/manpage" \
    || fail "the manual page lacks '$usage'"
done
file "$work/root/usr/bin/mozelabel" | grep -q ', stripped' || fail "the tool is not stripped"
export LD_LIBRARY_PATH=$libdir
cc -Wall -Werror -o "$work/pc-consumer" "$top/tests/install/consumer/main.c" \
  $(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --define-variable=prefix="$work/root/usr" --cflags --libs mozelabel)
"$work/pc-consumer" >/dev/null || fail "the pkg-config build does not run"
cmake -S "$top/tests/install/consumer" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$work/root/usr" >/dev/null
cmake --build "$work/cmake" >/dev/null
"$work/cmake/consumer" >/dev/null || fail "the find_package build does not run"
cmake -S "$top/examples" -B "$work/examples" -DCMAKE_PREFIX_PATH="$work/root/usr" >/dev/null
cmake --build "$work/examples" >/dev/null
(cd "$work/examples" && ./print_label >/dev/null) && cmp -s "$here/print_label.expected" "$work/examples/label.prn" \
  || fail "examples/print_label built against the package wrote other bytes"
tool_version=$(env -u LD_LIBRARY_PATH "$work/root/usr/bin/mozelabel" --version)
[ "$tool_version" = "mozelabel $(dpkg-deb -f "$deb" Version) (command interface 1210)" ] \
  || fail "mozelabel --version does not give the package's version"
finish_checks
