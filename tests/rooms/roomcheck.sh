#!/bin/bash
# Holds the house to the table "Who may include whom" of doc/architecture.md: every include of src/, tests/,
# bench/ and fuzz/, and every link of a CMakeLists.txt there (target_link_libraries and the LIBS of
# qv_add_test, qv_add_bench and qv_add_fuzzer) between our own targets. A folder may use its own files, Qt, the
# system and what its row names: a room of src/ as "link/", one header as "app/windowtexts.h" (which also
# allows linking the library that compiles that header's .cpp), a folder outside src/ as "tests/support/", every room
# of src/ as "src/". A room's tests/ may use what the room may, the room itself, "tests/support/" and what
# the row's third column adds. A folder under tests/, bench/ or fuzz/ takes its own row, or else the row of
# its top folder ("bench/"). Prints each use that is not allowed, with its file and line, and fails; a folder
# that no row covers fails too, so that a new room gets its row.
#
#   roomcheck.sh ROOT              check ROOT against ROOT/doc/architecture.md
#   roomcheck.sh --self-test ROOT  the check must pass on ROOT and fail on copies with a forbidden use
set -u

table_file=doc/architecture.md

# The folder a path stands for in the table: src/ is left out of a room's name ("link/", "dump/tests/");
# the other folders keep their top folder ("tests/support/", "bench/dump/").
folder_of() {
    local dir=${1%/*}/
    echo "${dir#src/}"
}

check() {
    local root=$1
    local table
    # The rows after the heading: | `room/` | `allowed/`, `allowed/header.h`, ... | `tests' extra/`, ... |
    table=$(awk '/^#+ .*Who may include whom/ { on = 1; next } on && /^\|/ { seen = 1; print } seen && !/^\|/ { exit }' \
        "$root/$table_file" 2>/dev/null | grep '^| `')
    if [ -z "$table" ]; then
        echo "$table_file has no table \"Who may include whom\"" >&2
        return 2
    fi
    declare -A allowed extra
    local room rest more
    while IFS='|' read -r _ room rest more _; do
        room=$(echo "$room" | tr -d ' `')
        allowed[$room]=" $(echo "$rest" | grep -o '`[^`]*`' | tr -d '`' | tr '\n' ' ') "
        extra[$room]=" $(echo "$more" | grep -o '`[^`]*`' | tr -d '`' | tr '\n' ' ') "
    done <<<"$table"

    # Our CMake targets: "def FILE LINE TARGET SOURCE..." and "link FILE LINE TARGET LINKED" for each link.
    local cmake
    cmake=$(cd "$root" && find src tests bench fuzz -name CMakeLists.txt | sort | xargs perl -e '
        my $call = qr/\b(qv_add_library|add_library|add_executable|qt_add_executable|qv_add_test|qv_add_bench|qv_add_fuzzer|target_link_libraries)\s*(\((?:[^()]++|(?2))*\))/;
        for my $file (@ARGV) {
            open(my $in, "<", $file) or die "$file: $!";
            my $text = join("", map { s/#[^"\n]*$//r } <$in>);
            while ($text =~ /$call/g) {
                my ($what, $args) = ($1, substr($2, 1, -1));
                my $line = 1 + (substr($text, 0, $-[0]) =~ tr/\n//);
                my ($target, @words) = split(" ", $args);
                if ($what eq "target_link_libraries") {
                    print "link $file $line $target $_\n" for grep { !/^(PUBLIC|PRIVATE|INTERFACE)$/ } @words;
                } elsif ($what =~ /^qv_add_(test|bench|fuzzer)$/) {
                    my $part = "";
                    for (@words) {
                        if (/^(SOURCES|LIBS)$/) { $part = $_; next; }
                        print "link $file $line $target $_\n" if $part eq "LIBS";
                    }
                    print "def $file $line $target\n";
                } else {
                    print "def $file $line $target @{[grep { !/^(STATIC|SHARED|INTERFACE)$/ } @words]}\n";
                }
            }
        }')
    declare -A target_folder target_sources
    local kind file line target linked
    while read -r kind file line target rest; do
        [ "$kind" = def ] || continue
        target_folder[$target]=$(folder_of "$file")
        target_sources[$target]=" $rest "
    done <<<"$cmake"

    local bad=0
    declare -A named

    # The row that holds for a folder, as "ALLOWED|EXTRA", or nothing when no row covers it.
    row_of() {
        local folder=$1
        case $folder in
        tests/* | bench/* | fuzz/*)
            if [ -n "${allowed[$folder]+set}" ]; then
                echo "${allowed[$folder]}|"
            elif [ -n "${allowed[${folder%%/*}/]+set}" ]; then
                echo "${allowed[${folder%%/*}/]}|"
            fi
            ;;
        */tests/)
            local home=${folder%tests/}
            [ -n "${allowed[$home]+set}" ] && echo " $home ${allowed[$home]} tests/support/ ${extra[$home]} |"
            ;;
        *) [ -n "${allowed[$folder]+set}" ] && echo "${allowed[$folder]}|" ;;
        esac
    }

    # Whether the entries ALLOWED let FOLDER use the folder USED, or the file FILE in it (a header entry).
    permits() {
        local folder=$1 entries=$2 used=$3 file=$4
        [ "$used" = "$folder" ] && return 0
        case $entries in *" $used "*) return 0 ;; esac
        [ -n "$file" ] && case $entries in *" $file "*) return 0 ;; esac
        case $used in
        tests/* | bench/* | fuzz/* | data/* | */tests/) ;;
        *) case $entries in *" src/ "*) return 0 ;; esac ;;
        esac
        return 1
    }

    # A folder no row covers is named once.
    unruled() {
        local file=$1 folder=$2
        if [ -z "${named[$folder]+set}" ]; then
            echo "$file: the folder $folder has no row in the table \"Who may include whom\" ($table_file)"
            named[$folder]=1
        fi
        bad=1
    }

    # Every include of every source, as FILE:LINE:#include "TARGET" (FILE:: for a file without one).
    local folder row included resolved used
    while IFS=: read -r file line included; do
        folder=$(folder_of "$file")
        row=$(row_of "$folder")
        if [ -z "$row" ]; then
            unruled "$file" "$folder"
            continue
        fi
        [ -z "$line" ] && continue
        target=${included#\#include \"}
        target=${target%\"}
        case $target in */*) ;; *) continue ;; esac # a moc file or a file beside it
        # Includes are named from src/, from tests/ (the test helpers) or from the top ("data/fonts/").
        if [ -e "$root/src/$target" ]; then
            resolved=src/$target
        elif [ -e "$root/tests/$target" ]; then
            resolved=tests/$target
        else
            resolved=$target
        fi
        used=$(folder_of "$resolved")
        permits "$folder" "${row%|*}" "$used" "${resolved#src/}" && continue
        echo "$file:$line: includes \"$target\", which $folder may not (\"Who may include whom\", $table_file)"
        bad=1
    done < <(cd "$root" && find src tests bench fuzz -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' \) |
        sort | while IFS= read -r f; do
            grep -Hn '^#include "' "$f" || echo "$f::"
        done)

    # Every link between two of our targets.
    local header found
    while read -r kind file line target linked; do
        [ "$kind" = link ] || continue
        [ -n "${target_folder[$linked]+set}" ] || continue # Qt, the system, a library found by CMake
        folder=$(folder_of "$file")
        row=$(row_of "$folder")
        if [ -z "$row" ]; then
            unruled "$file" "$folder"
            continue
        fi
        used=${target_folder[$linked]}
        permits "$folder" "${row%|*}" "$used" "" && continue
        # A header entry allows the library that compiles the header's own source: a header alone (inline,
        # or declarations only) needs no link.
        found=
        for header in ${row%|*}; do
            case $header in
            "$used"*.h)
                header=${header#"$used"}
                case ${target_sources[$linked]} in *" ${header%.h}.cpp "*) found=1 ;; esac
                ;;
            esac
        done
        [ -n "$found" ] && continue
        echo "$file:$line: $target links $linked of $used, which $folder may not (\"Who may include whom\", $table_file)"
        bad=1
    done <<<"$cmake"
    return $bad
}

# Plants USE (a line of source or CMake) as line 2 of FILE in a copy of the tree TREE of its own, runs the check
# there, and writes PASS when the check fails with a line that starts with EXPECTED, FAIL otherwise. The cases run
# side by side, eight at a time (a check takes seconds), each one's verdict in a file of its own, read in order by
# verdicts.
cases=0
expect_caught() {
    local tree=$1 file=$2 use=$3 expected=$4
    cases=$((cases + 1))
    local own=$scratch/case$cases
    (
        cp -a "$tree" "$own"
        sed -i "1a $use" "$own/$file"
        if report=$(check "$own"); then
            echo "FAIL: $file with \"$use\" passed"
        elif ! grep -qF -- "$expected" <<<"$report"; then
            echo "FAIL: $file with \"$use\" was not named as \"$expected\": $report"
        else
            echo "PASS: $(grep -F -- "$expected" <<<"$report")"
        fi
        rm -rf "$own"
    ) >"$scratch/verdict$cases" 2>&1 &
    [ $((cases % 8)) -ne 0 ] || wait
}

# Waits for the planted cases and prints their verdicts in the order they were planted; any FAIL fails the test.
verdicts() {
    wait
    local i
    for i in $(seq "$cases"); do
        cat "$scratch/verdict$i"
        grep -q '^FAIL' "$scratch/verdict$i" && failures=1
    done
    return 0
}

if [ "${1:-}" = --self-test ]; then
    root=$2
    check "$root" >/dev/null || { echo "the tree itself does not pass" >&2; exit 1; }
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    tree=$scratch/tree
    mkdir -p "$tree/doc"
    (cd "$root" && find src tests bench fuzz -type f \
        \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' -o -name CMakeLists.txt \) -not -path 'fuzz/corpus/*' \
        -exec cp --parents -t "$tree/" {} +) && cp "$root/$table_file" "$tree/doc/" || exit 1
    failures=0
    # Sources of src/: each file with a forbidden include as its second line.
    while read -r file include; do
        expect_caught "$tree" "$file" "#include \"$include\"" "$file:2: includes \"$include\""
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
src/receive/receiver.cpp support/testpty.h
src/port/port.cpp link/linkhold.h
src/dump/dumpdrain.h link/portlink.h
CASES
    # Tests, benchmarks and fuzzers: what their rows leave out.
    while read -r file include; do
        expect_caught "$tree" "$file" "#include \"$include\"" "$file:2: includes \"$include\""
    done <<'CASES'
src/status/tests/tst_statusdecoder.cpp app/frmserial.h
src/platform/tests/tst_codepage.cpp platform/comm/serialcomm.h
src/printer/paper/tests/tst_paperroll.cpp program/program.h
src/check/tests/tst_timetext.cpp dump/tests/plainpane.h
tests/support/scratch.h e2e/xsession.h
fuzz/escpos/fuzz_escpos.cpp support/testpty.h
bench/textpane/bench_textpane.cpp dump/tests/plainpane.h
CASES
    # CMake links: a library of a room, and a test of a room, each linking what its row does not allow.
    expect_caught "$tree" src/status/CMakeLists.txt "target_link_libraries(qv_status PRIVATE qv_platform)" \
        "src/status/CMakeLists.txt:2: qv_status links qv_platform of platform/"
    expect_caught "$tree" src/link/CMakeLists.txt "target_link_libraries(qv_link_core PRIVATE qv_app)" \
        "src/link/CMakeLists.txt:2: qv_link_core links qv_app of app/"
    expect_caught "$tree" src/printer/paper/tests/CMakeLists.txt \
        "qv_add_test(tst_planted SOURCES tst_planted.cpp LIBS qv_printer_paper qv_program)" \
        "src/printer/paper/tests/CMakeLists.txt:2: tst_planted links qv_program of program/"
    # A header entry allows the library that compiles the header's source, not another library of its room,
    # nor the library of a header that has no source (app/windowtexts.h).
    expect_caught "$tree" src/check/CMakeLists.txt "target_link_libraries(qv_check_core PRIVATE qv_link)" \
        "src/check/CMakeLists.txt:2: qv_check_core links qv_link of link/"
    verdicts
    # A room the table does not know.
    mkdir "$tree/src/newroom" && echo '#pragma once' >"$tree/src/newroom/thing.h"
    if check "$tree" | grep -q "src/newroom/thing.h: the folder newroom/ has no row"; then
        echo "PASS: a room without a row is named"
    else
        echo "FAIL: a room without a row passed"
        failures=1
    fi
    exit $failures
fi

check "$1"
