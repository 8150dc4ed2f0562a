#!/bin/bash
# Runs every fuzzer in DIR for SECONDS each from its checked-in corpus; fails on the first crash or leak.
set -euo pipefail
dir=$1
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
status=0
for f in "$dir"/fuzz_*; do
    [ -x "$f" ] || continue
    name=$(basename "$f")
    corpus="$here/corpus/${name#fuzz_}"
    work=$(mktemp -d)
    [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
    echo "== $name for ${seconds}s"
    if ! "$f" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$dir/$name-" "$work" \
        >"$dir/$name.log" 2>&1; then
        tail -40 "$dir/$name.log"
        status=1
    else
        grep -E "^(#[0-9]+|Done)" "$dir/$name.log" | tail -1 || true
    fi
    rm -rf "$work"
done
exit $status
