#!/bin/bash
# Builds the Debian package into a scratch folder (or takes BUILD's own when it is newer than the
# programs), lints it, unpacks it with dpkg -x and checks what it installs, how its programs are built and
# what it depends on; then starts each program from its desktop entry under Xvfb, as a desktop would, in a
# scratch home, and checks that it writes only into its per-user folder and that every Qt plugin it loads
# comes from a package the Depends line names.
# Every tool comes from make test (DEB_PACKAGES); a missing one is a failure.
set -euo pipefail
build=$1
cpack=$2
scratch=$(mktemp -d)
xvfb=
pid=
cleanup() {
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in lintian desktop-file-validate dpkg-parsechangelog readelf file Xvfb xdotool; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (make test installs it)"
done

deb=$(ls -t "$build"/quorvane_*.deb 2>/dev/null | head -1 || true)
if [ -z "$deb" ] || [ "$build/quorvane" -nt "$deb" ] || [ "$build/quorvane-printer" -nt "$deb" ]; then
    (cd "$scratch" && "$cpack" --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1) ||
        { cat "$scratch/cpack.log"; fail "cpack failed"; }
    deb=$(ls "$scratch"/out/quorvane_*.deb)
fi
echo "package: $deb"

# No error and no warning from lintian.
linted=0
lintian --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>&1 || linted=$?
grep -v 'running with root privileges' "$scratch/lintian.log" || true
[ "$linted" = 0 ] || fail "lintian exited with $linted"
grep -q '^[EW]:' "$scratch/lintian.log" && fail "lintian reports errors or warnings"

control=$(dpkg-deb -f "$deb")
grep -qx 'Package: quorvane' <<<"$control" || fail "package name"
version=$(dpkg-deb -f "$deb" Version)
grep -q '^[0-9]' <<<"$version" || fail "version"
depends=$(dpkg-deb -f "$deb" Depends)
for need in libqt6widgets6 libqt6serialport6 libqt6gui6 libqt6core6 libqt6svg6 'fonts-naver-d2coding | fonts-nanum'; do
    grep -qF "$need" <<<"$depends" || fail "Depends lacks $need: $depends"
done

root=$scratch/root
dpkg -x "$deb" "$root"
zcat "$root/usr/share/doc/quorvane/changelog.gz" >"$scratch/changelog"
changed=$(dpkg-parsechangelog -l "$scratch/changelog" -S Version)
[ "$changed" = "$version" ] || fail "the changelog's last entry is $changed, the package is $version"
grep -q '^Copyright: ' "$root/usr/share/doc/quorvane/copyright" || fail "copyright file"

for program in quorvane quorvane-printer; do
    binary=$root/usr/bin/$program
    [ -x "$binary" ] || fail "usr/bin/$program missing or not executable"
    file -b "$binary" | grep -q 'ELF.*, stripped' || fail "usr/bin/$program is not a stripped program"
    # (readelf's output goes through variables: grep -q stopping early would fail the pipe.)
    sections=$(readelf -SW "$binary")
    grep -q '\.debug_' <<<"$sections" && fail "usr/bin/$program carries debug sections"
    # Hardening: position independent, full RELRO (read-only relocations, bound at start), stack protector.
    grep -q 'Type:.*DYN' <<<"$(readelf -h "$binary")" || fail "usr/bin/$program is not position independent"
    grep -q GNU_RELRO <<<"$(readelf -lW "$binary")" || fail "usr/bin/$program has no RELRO segment"
    dynamic=$(readelf -dW "$binary")
    grep -qE 'BIND_NOW|FLAGS_1.*NOW' <<<"$dynamic" || fail "usr/bin/$program is not bound now"
    grep -q __stack_chk_fail <<<"$(readelf -sW --dyn-syms "$binary")" || fail "usr/bin/$program has no stack protector"
    # Installed programs carry no path into the build tree.
    if grep -E 'RPATH|RUNPATH' <<<"$dynamic" | grep -qF "$build"; then
        fail "usr/bin/$program has a run path into the build folder"
    fi
    page=$root/usr/share/man/man1/$program.1.gz
    [ -f "$page" ] || fail "manual page $program.1.gz missing"
    gzip -t "$page" || fail "$program.1.gz is not gzip"
    zcat "$page" | grep -q "^\.TH $(tr a-z A-Z <<<"$program") 1" || fail "$program.1.gz has no title line"
done
# Fortification is a compile flag: every source of an optimised build is compiled with it.
if grep -q -- '-O2' "$build/compile_commands.json"; then
    unhardened=$(grep '"command"' "$build/compile_commands.json" |
        grep -v -e '-D_FORTIFY_SOURCE=2' | head -1 || true)
    [ -z "$unhardened" ] || fail "compiled without -D_FORTIFY_SOURCE=2: $unhardened"
fi
unprotected=$(grep '"command"' "$build/compile_commands.json" | grep -v -e '-fstack-protector-strong' | head -1 ||
    true)
[ -z "$unprotected" ] || fail "compiled without -fstack-protector-strong: $unprotected"

grep -q '<svg' "$root/usr/share/icons/hicolor/scalable/apps/quorvane.svg" || fail "icon missing"
# Everything lives under /usr.
others=$(cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[ -z "$others" ] || fail "files outside /usr: $others"
# The unpacked simulator runs.
"$root/usr/bin/quorvane-printer" --version | grep -q '^quorvane-printer [0-9]' || fail "quorvane-printer --version"

# The desktop entries: valid, one main category each, keywords, started through start-in-data-home.
main_categories='AudioVideo Audio Video Development Education Game Graphics Network Office Science Settings System Utility'
for entry in quorvane quorvane-printer; do
    desktop=$root/usr/share/applications/$entry.desktop
    [ -f "$desktop" ] || fail "desktop entry $entry.desktop missing"
    desktop-file-validate "$desktop" || fail "$entry.desktop is not valid"
    grep -qx 'Icon=quorvane' "$desktop" || fail "$entry.desktop names another icon"
    grep -q '^Keywords=.' "$desktop" || fail "$entry.desktop has no Keywords"
    categories=$(sed -n 's/^Categories=//p' "$desktop" | tr ';' ' ')
    count=0
    for category in $categories; do
        grep -qw "$category" <<<"$main_categories" && count=$((count + 1))
    done
    [ "$count" = 1 ] || fail "$entry.desktop has $count main categories: $categories"
    grep -qx "Exec=/usr/libexec/quorvane/start-in-data-home $entry" "$desktop" ||
        fail "$entry.desktop does not start $entry in its per-user folder"
done

# Under Xvfb, from the desktop entry, in a scratch home: the programs write only into
# $XDG_DATA_HOME/quorvane, which the first start makes.
# -noreset: the server would reset when the first program leaves, and refuse the next one meanwhile.
exec 3>"$scratch/display"
Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
[ -s "$scratch/display" ] || { cat "$scratch/xvfb.log"; fail "Xvfb did not start"; }
display=:$(cat "$scratch/display")

home=$scratch/home
mkdir -p "$home" "$scratch/cwd" "$scratch/cache" "$scratch/runtime"
chmod 700 "$scratch/runtime"
for entry in quorvane quorvane-printer; do
    exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/$entry.desktop")
    read -r -a command <<<"$exec_line"
    command[0]=$root${command[0]}
    (cd "$scratch/cwd" && exec env -i PATH="$root/usr/bin:/usr/bin:/bin" HOME="$home" \
        XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$scratch/cache" \
        XDG_RUNTIME_DIR="$scratch/runtime" DISPLAY="$display" LANG=C.UTF-8 \
        "${command[@]}" >"$scratch/$entry.out" 2>&1) &
    pid=$!
    window=
    for _ in $(seq 150); do
        window=$(DISPLAY=$display xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1 || true)
        [ -n "$window" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$window" ]; then
        cat "$scratch/$entry.out"
        if kill -0 "$pid" 2>/dev/null; then
            fail "$entry started from its desktop entry shows no window (it still runs)"
        fi
        status=0
        wait "$pid" || status=$?
        pid=
        fail "$entry started from its desktop entry ended ($status) without a window"
    fi
    sleep 0.5
    # Qt's plugins are not linked, so dpkg-shlibdeps cannot see them: each must come from a package the
    # Depends line names itself.
    maps=$(cat "/proc/$pid/maps")
    grep -q libQt6Widgets <<<"$maps" || fail "cannot read what $entry loaded"
    for plugin in $(grep -o "/[^ ]*/qt6/plugins/[^ ]*\.so" <<<"$maps" | sort -u); do
        echo "$entry loads $plugin"
        owner=$(dpkg -S "$plugin" 2>/dev/null | head -1 | cut -d: -f1)
        [ -n "$owner" ] || fail "$entry loads $plugin, which no package installs"
        grep -qE "(^|[ ,|])$owner( |,|$)" <<<"$depends" ||
            fail "$entry loads $plugin from $owner, which Depends does not name: $depends"
    done
    kill -TERM "$pid"
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && fail "$entry did not end on SIGTERM"
    wait "$pid" || true
    pid=
done
[ -d "$home/.local/share/quorvane/데이타" ] || fail "no data folder in the per-user folder"
[ -f "$home/.local/share/quorvane/Serial.cfg" ] || fail "no Serial.cfg in the per-user folder"
elsewhere=$(cd "$home" && find . -mindepth 1 \( -type f -o -type l \) ! -path './.local/share/quorvane/*')
[ -z "$elsewhere" ] || fail "written outside the per-user folder: $elsewhere"
[ -z "$(ls -A "$scratch/cwd")" ] || fail "written into the folder it was started from: $(ls -A "$scratch/cwd")"
echo "package contents OK"
