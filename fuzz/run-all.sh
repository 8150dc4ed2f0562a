#!/bin/bash
# Runs every fuzzer in DIR for SECONDS from its checked-in corpus, all at once; fails on any crash or leak.
set -uo pipefail
dir=$1
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
# The printer's fuzzer draws with fonts: fontconfig's caches live until exit, as in the sanitizer suite.
export LSAN_OPTIONS="suppressions=$here/../.ci/lsan-third-party.supp:print_suppressions=0"
pids=()
names=()
for f in "$dir"/fuzz_*; do
    [ -x "$f" ] && [ -f "$f" ] || continue
    name=$(basename "$f")
    work="$dir/$name.corpus"
    rm -rf "$work"
    mkdir -p "$work"
    corpus="$here/corpus/${name#fuzz_}"
    [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
    echo "== $name for ${seconds}s"
    "$f" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$dir/$name-" "$work" \
        >"$dir/$name.log" 2>&1 &
    pids+=($!)
    names+=("$name")
done
status=0
for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then
        echo "${names[$i]}: $(grep -E '^#[0-9]+' "$dir/${names[$i]}.log" | tail -1)"
    else
        echo "${names[$i]}: FAILED"
        tail -40 "$dir/${names[$i]}.log"
        status=1
    fi
done
exit $status
