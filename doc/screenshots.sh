#!/bin/bash
# The screenshots in README, made under Xvfb with the programs of BUILD (default build):
#   doc/quorvane.png          the window after the sample status query, keep-open mode, a byte marked
#   doc/quorvane-printer.png  the printer simulator after the menu item Test
# quorvane talks to the simulator through its link, as in make demo. Needs Xvfb, xdotool and ImageMagick
# (make screenshots installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
out=$PWD/doc
scratch=$(mktemp -d /tmp/demo.XXXXXX)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
    rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "screenshots: $*" >&2; exit 1; }

# -noreset: the server would reset when a client leaves last, and refuse the next one meanwhile.
exec 3>"$scratch/display"
Xvfb -displayfd 3 -noreset -screen 0 1800x1000x24 -dpi 96 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
[ -s "$scratch/display" ] || fail "Xvfb did not start"
export DISPLAY=:$(cat "$scratch/display") QT_QPA_PLATFORM=xcb QT_FONT_DPI=96 LANG=C.UTF-8
unset QT_SCALE_FACTOR

# The first visible window of a process; a process that ends first is told with what it wrote ($2).
window_of() {
    local window=
    for _ in $(seq 150); do
        window=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -1 || true)
        [ -n "$window" ] && { echo "$window"; return; }
        kill -0 "$1" 2>/dev/null || break
        sleep 0.1
    done
    cat "$2" >&2
    kill -0 "$1" 2>/dev/null && fail "process $1 shows no window (it still runs)"
    fail "process $1 ended without a window"
}

"$build/quorvane-printer" --link "$scratch/printer-link" >"$scratch/printer.out" 2>&1 &
pids+=($!)
printer=$(window_of "${pids[-1]}" "$scratch/printer.out")
mkdir "$scratch/run"
(cd "$scratch/run" && QUORVANE_COM1="$scratch/printer-link" exec "$build/quorvane") >"$scratch/quorvane.out" 2>&1 &
pids+=($!)
quorvane=$(window_of "${pids[-1]}" "$scratch/quorvane.out")
sleep 0.5
xdotool windowmove "$quorvane" 0 0
xdotool windowmove "$printer" 520 0
sleep 0.5

# The client area starts below the menu bar; the controls are placed in twips, 15 a pixel at 96 dpi.
eval "$(xdotool getwindowgeometry --shell "$quorvane")"
client_x=$X
client_y=$((Y + HEIGHT - (9615 + 7) / 15))
click() { # click LEFT TOP [BUTTON [REPEAT]] in twips of the client area
    xdotool mousemove $((client_x + ($1 + 7) / 15)) $((client_y + ($2 + 7) / 15))
    xdotool click --repeat "${4:-1}" "${3:-1}"
    sleep 0.4
}
xdotool windowfocus "$quorvane"
click $((960 + 127)) $((25 + 97))       # Check1: keep the port open, the dump shows what comes back
click $((3720 + 1000)) $((4320 + 130)) 1 2 # double-click the first sample script, the status query
click $((120 + 667)) $((3720 + 247))    # Printing
sleep 1.5
click $((950 + 120)) $((6480 + 110))    # mark the first byte of the dump
xdotool mousemove $((client_x + 300)) $((client_y + 300))
sleep 0.5
import -window "$quorvane" "$out/quorvane.png"

# The menu item Test, then the simulator's paper.
xdotool mousemove $((X + 20)) $((client_y - 10)) click 1
sleep 3
import -window "$printer" "$out/quorvane-printer.png"
echo "wrote $out/quorvane.png and $out/quorvane-printer.png"
