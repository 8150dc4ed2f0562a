#!/bin/sh
# Runs the example check files against the simulated printer, headless: on a pseudo-terminal and on TCP.
# Usage: demo-check.sh BUILD_DIR OUT_DIR
set -eu
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
rm -rf "$out"/receipts-* "$out"/junit-*.xml
examples=$(cd "$(dirname "$0")" && pwd)
status=0

# run LINE FAULTS FILE...: one simulator on LINE (pty or tcp), with FAULTS (or "none"), for the files.
run() {
    line=$1 faults=$2
    shift 2
    rm -f "$out/printer.out"
    case $line in
    pty) where="--link $out/printer-link" ;;
    tcp) where="--tcp 127.0.0.1:0" ;;
    esac
    fault=""
    [ "$faults" = none ] || fault="--fault $faults"
    # shellcheck disable=SC2086
    "$build/quorvane-printer" --headless --out "$out/receipts-$line" $where $fault >"$out/printer.out" 2>"$out/printer.err" &
    sim=$!
    i=0
    while [ ! -s "$out/printer.out" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
    target=$(head -1 "$out/printer.out")
    [ "$line" = pty ] && target=$out/printer-link
    echo "== $line, faults: $faults: quorvane check --com1 $target $*"
    (cd "$examples" && "$build/quorvane" check --com1 "$target" --junit "$out/junit-$line-$faults.xml" "$@") ||
        status=$?
    kill "$sim" 2>/dev/null || true
    wait "$sim" 2>/dev/null || true
}

for line in pty tcp; do
    run "$line" none ready.check testpage.check
    run "$line" paper-end fault.check
done
exit "$status"
