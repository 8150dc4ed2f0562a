#!/bin/bash
# Holds every source of src/ to the table of README's code map, "Who may include whom": a source outside a
# tests/ folder may include its own room, Qt, the system, and what its room's row names (a room as
# "link/", one header as "link/trafficlog.h"). Prints each include that is not allowed, with its file and
# line, and fails; a room that the table does not name fails too, so that a new room gets its row.
#
#   roomcheck.sh ROOT            check ROOT/src against ROOT/README.md
#   roomcheck.sh --self-test ROOT  the check must pass on ROOT and fail on a copy with a forbidden include
set -u

check() {
    local root=$1
    local table
    # The rows of the table: | `room/` | `allowed/`, `allowed/header.h`, ... |
    table=$(awk '/^\*\*Who may include whom\*\*/ { on = 1 } on && /^\|/ { seen = 1; print } seen && !/^\|/ { exit }' \
        "$root/README.md" | grep '^| `')
    if [ -z "$table" ]; then
        echo "README.md has no table \"Who may include whom\"" >&2
        return 2
    fi
    declare -A allowed
    local room rest
    while IFS='|' read -r _ room rest; do
        room=$(echo "$room" | tr -d ' `')
        allowed[$room]=" $(echo "${rest%|}" | tr -d '`,' | tr -s ' ') "
    done <<<"$table"

    local bad=0 file dir line included target
    declare -A named
    # Every include of every source outside tests/, as FILE:LINE:#include "TARGET".
    while IFS=: read -r file line included; do
        dir=${file#src/}
        dir=${dir%/*}/
        case $dir in */tests/* | tests/*) continue ;; esac
        if [ -z "${allowed[$dir]+set}" ]; then
            if [ -z "${named[$dir]+set}" ]; then
                echo "$file: the room $dir has no row in README's table \"Who may include whom\""
                named[$dir]=1
            fi
            bad=1
            continue
        fi
        [ -z "$line" ] && continue
        target=${included#\#include \"}
        target=${target%\"}
        case $target in */*) ;; *) continue ;; esac # a moc file or a file beside it
        [ "${target%/*}/" = "$dir" ] && continue
        case ${allowed[$dir]} in
        *" ${target%/*}/ "* | *" $target "*) continue ;;
        esac
        echo "$file:$line: includes \"$target\", which $dir may not (README's \"Who may include whom\")"
        bad=1
    done < <(cd "$root" && find src -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' \) | sort |
        while IFS= read -r f; do
            grep -Hn '^#include "' "$f" || echo "$f::"
        done)
    return $bad
}

if [ "${1:-}" = --self-test ]; then
    root=$2
    check "$root" >/dev/null || { echo "the tree itself does not pass" >&2; exit 1; }
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    # Each case: a file and a forbidden include added as its second line, which the report must name.
    failures=0
    mkdir -p "$scratch/tree"
    (cd "$root" && find src -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' \) -not -path '*/tests/*' \
        -exec cp --parents -t "$scratch/tree/" {} +) && cp "$root/README.md" "$scratch/tree/" || exit 1
    while read -r file include; do
        cp "$scratch/tree/$file" "$scratch/kept"
        sed -i "1a #include \"$include\"" "$scratch/tree/$file"
        if report=$(check "$scratch/tree"); then
            echo "FAIL: $file including $include passed"
            failures=1
        elif ! grep -q "^$file:2: includes \"$include\"" <<<"$report"; then
            echo "FAIL: $file including $include was not named: $report"
            failures=1
        else
            echo "PASS: $report"
        fi
        mv "$scratch/kept" "$scratch/tree/$file"
    done <<'CASES'
src/link/portlink.cpp app/frmserial.h
src/send/sender.cpp app/frmserial.h
src/settings/linesettings.cpp app/frmserial.h
src/files/datafiles.cpp app/frmserial.h
src/receive/receiver.cpp app/frmserial.h
src/platform/pane/textpane.h platform/comm/serialcomm.h
src/printer/paper/receiptrenderer.cpp platform/pane/textpane.h
src/status/statusdecoder.h platform/errorcodes.h
src/check/checkrunner.cpp link/portlink.h
src/settings/linesettings.cpp link/portlink.h
src/platform/codepage.h app/formstate.h
src/script/samplescripts.cpp files/datafiles.h
CASES
    # A room the table does not know.
    mkdir "$scratch/tree/src/newroom" && echo '#pragma once' >"$scratch/tree/src/newroom/thing.h"
    if check "$scratch/tree" | grep -q "src/newroom/thing.h: the room newroom/ has no row"; then
        echo "PASS: a room without a row is named"
    else
        echo "FAIL: a room without a row passed"
        failures=1
    fi
    exit $failures
fi

check "$1"
