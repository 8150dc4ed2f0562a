#!/bin/bash
# Builds the Debian package into a scratch folder (or takes BUILD's own when it is newer than the
# programs), unpacks it with dpkg -x and checks what it installs and what it depends on.
set -euo pipefail
build=$1
cpack=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

deb=$(ls -t "$build"/quorvane_*.deb 2>/dev/null | head -1 || true)
if [ -z "$deb" ] || [ "$build/quorvane" -nt "$deb" ] || [ "$build/quorvane-printer" -nt "$deb" ]; then
    (cd "$scratch" && "$cpack" --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1) ||
        { cat "$scratch/cpack.log"; fail "cpack failed"; }
    deb=$(ls "$scratch"/out/quorvane_*.deb)
fi
echo "package: $deb"

control=$(dpkg-deb -f "$deb")
grep -qx 'Package: quorvane' <<<"$control" || fail "package name"
grep -q '^Version: [0-9]' <<<"$control" || fail "version"
depends=$(dpkg-deb -f "$deb" Depends)
for need in libqt6widgets6 libqt6serialport6 libqt6gui6 libqt6core6 'fonts-naver-d2coding | fonts-nanum'; do
    grep -qF "$need" <<<"$depends" || fail "Depends lacks $need: $depends"
done

root=$scratch/root
dpkg -x "$deb" "$root"
for program in quorvane quorvane-printer; do
    [ -x "$root/usr/bin/$program" ] || fail "usr/bin/$program missing or not executable"
    file -b "$root/usr/bin/$program" | grep -q ELF || fail "usr/bin/$program is not a program"
    # Installed programs carry no path into the build tree.
    if readelf -d "$root/usr/bin/$program" | grep -E 'RPATH|RUNPATH' | grep -qF "$build"; then
        fail "usr/bin/$program has a run path into the build folder"
    fi
    page=$root/usr/share/man/man1/$program.1.gz
    [ -f "$page" ] || fail "manual page $program.1.gz missing"
    gzip -t "$page" || fail "$program.1.gz is not gzip"
    zcat "$page" | grep -q "^\.TH $(tr a-z A-Z <<<"$program") 1" || fail "$program.1.gz has no title line"
done
desktop=$root/usr/share/applications/quorvane.desktop
[ -f "$desktop" ] || fail "desktop entry missing"
grep -qx 'Exec=quorvane' "$desktop" || fail "desktop entry does not start quorvane"
grep -qx 'Icon=quorvane' "$desktop" || fail "desktop entry names another icon"
grep -q '<svg' "$root/usr/share/icons/hicolor/scalable/apps/quorvane.svg" || fail "icon missing"
# Everything lives under /usr.
others=$(cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[ -z "$others" ] || fail "files outside /usr: $others"
# The unpacked simulator runs.
"$root/usr/bin/quorvane-printer" --version | grep -q '^quorvane-printer [0-9]' || fail "quorvane-printer --version"
echo "package contents OK"
