#!/bin/bash
# Coverage-guided fuzzing of the portable reader, entry streaming, CRC-32 and name rules (libFuzzer, address/UB sanitizers).
#   scripts/fuzz.sh SECONDS      replay the kept inputs, then fuzz for SECONDS split between the targets
#   scripts/fuzz.sh --regression replay every kept crash input and corpus file once, no fuzzing
#   scripts/fuzz.sh --merge      add the inputs of the working corpora that bring new coverage to fuzz/corpus
#   scripts/fuzz.sh --coverage   source line and branch coverage that the corpora reach, from a separate build
# Exits non-zero when any crash, leak, timeout or out-of-memory is found; such inputs are kept under fuzz/regressions/.
set -u
export LC_ALL=C
cd "$(dirname "$0")/.."

BUILD=${PX_FUZZ_BUILD:-build/native}
TARGETS="fuzz_package_reader:reader fuzz_entry_stream:stream fuzz_entry_crc32:crc32 fuzz_name_rules:names"
MAX_LEN=65536
BINARIES=$(for entry in $TARGETS; do printf "%s " "${entry%%:*}"; done)

usage() {
    echo "usage: $0 SECONDS | --regression | --merge | --coverage" >&2
    exit 2
}

[ $# -eq 1 ] || usage
case "$1" in
    --regression) mode=regression; seconds=0 ;;
    --merge) mode=merge; seconds=0 ;;
    --coverage) mode=coverage; seconds=0 ;;
    *[!0-9]* | "") usage ;;
    *) mode=fuzz; seconds=$1 ;;
esac

PX_CI_PREPARED=${PX_CI_PREPARED:-}
. ./scripts/build-trees.sh
if [ "$BUILD" = build/native ]; then set --; else set -- -B "$BUILD"; fi
# shellcheck disable=SC2086 # one word per target
build_tree native "$@" $BINARIES >/dev/null || {
    # Quiet when it works; one job at a time when it fails, so that the first error is the last thing shown.
    cmake --build "$BUILD" -j1 --target $BINARIES
    exit 1
}

LOGS="$BUILD/fuzz-logs"
mkdir -p "$LOGS"
passed=0
failed=0

# One line per finished libFuzzer run, from its final statistics and its last coverage line.
report_run() { # target log
    local executed new_units coverage
    executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$2" | tail -1)
    new_units=$(sed -n 's/^stat::new_units_added: *//p' "$2" | tail -1)
    coverage=$(grep -o 'cov: [0-9]* ft: [0-9]* corp: [0-9]*/[0-9]*[a-zA-Z]*' "$2" | tail -1)
    echo "$1: executions ${executed:-?}, new units ${new_units:-?}, ${coverage:-no coverage line}"
}

replay() { # target corpus-name
    local target=$1 bin="$BUILD/fuzz/$1" log="$LOGS/$1-regression.log" inputs=()
    local file
    for file in "fuzz/regressions/$target"/* "fuzz/corpus/$2"/*; do
        [ -f "$file" ] && inputs+=("$file")
    done
    if [ ${#inputs[@]} -eq 0 ]; then
        echo "$target: no inputs to replay"
        return 0
    fi
    if "$bin" -rss_limit_mb=2048 -timeout=25 "${inputs[@]}" >"$log" 2>&1; then
        echo "$target: replayed ${#inputs[@]} inputs, all pass"
        passed=$((passed + 1))
    else
        echo "$target: REPLAY FAILED (log $log); last input run:"
        grep '^Running: ' "$log" | tail -1
        grep -E 'ERROR|invariant broken|SUMMARY|runtime error' "$log" | head -5
        failed=$((failed + 1))
    fi
}

fuzz_target() { # target corpus-name seconds
    local target=$1 bin="$BUILD/fuzz/$1" log="$LOGS/$1.log"
    local kept="fuzz/regressions/$target" work="$BUILD/fuzz-corpus/$2"
    mkdir -p "$kept" "$work"
    local before after status findings
    before=$(ls "$kept")
    "$bin" -max_total_time="$3" -max_len=$MAX_LEN -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
        $([ -f "fuzz/$2.dict" ] && echo "-dict=fuzz/$2.dict") -artifact_prefix="$kept/" "$work" "fuzz/corpus/$2" >"$log" 2>&1
    status=$?
    after=$(ls "$kept")
    findings=$(comm -13 <(echo "$before") <(echo "$after") | grep -E '^(crash|leak|timeout|oom)-' || true)
    report_run "$target" "$log"
    comm -13 <(echo "$before") <(echo "$after") | grep '^slow-unit-' | sed "s|^|$target: slow input kept: $kept/|"
    if [ $status -ne 0 ] || [ -n "$findings" ]; then
        echo "$target: FINDINGS (exit $status, log $log):"
        for file in $findings; do echo "  kept $kept/$file"; done
        grep -E 'ERROR|invariant broken|SUMMARY|runtime error' "$log" | head -5 | sed 's/^/  /'
        failed=$((failed + 1))
    else
        echo "$target: no findings in ${3}s"
        passed=$((passed + 1))
    fi
}

merge_target() { # target corpus-name
    local target=$1 bin="$BUILD/fuzz/$1" log="$LOGS/$1-merge.log" work="$BUILD/fuzz-corpus/$2"
    mkdir -p "$work"
    local count_before count_after
    count_before=$(ls "fuzz/corpus/$2" | wc -l)
    if "$bin" -merge=1 -max_len=$MAX_LEN -rss_limit_mb=2048 "fuzz/corpus/$2" "$work" >"$log" 2>&1; then
        count_after=$(ls "fuzz/corpus/$2" | wc -l)
        echo "$target: fuzz/corpus/$2 went from $count_before to $count_after inputs ($(du -sb "fuzz/corpus/$2" | cut -f1) bytes)"
        passed=$((passed + 1))
    else
        echo "$target: MERGE FAILED (log $log)"
        failed=$((failed + 1))
    fi
}

# The corpora replayed in a build instrumented for source coverage (llvm-cov comes with clang).
coverage_target() { # target corpus-name
    local tree="$BUILD-coverage" target=$1
    local bin="$tree/fuzz/$target" log="$LOGS/$target-coverage.log" work="$BUILD/fuzz-corpus/$2"
    mkdir -p "$work"
    rm -f "$tree/$target.profraw"
    if LLVM_PROFILE_FILE="$tree/$target.profraw" "$bin" -runs=0 -rss_limit_mb=2048 "fuzz/corpus/$2" "$work" >"$log" 2>&1 &&
        llvm-profdata merge -sparse "$tree/$target.profraw" -o "$tree/$target.profdata"; then
        echo "$target: coverage of fuzz/corpus/$2 and $work"
        llvm-cov report "$bin" -instr-profile="$tree/$target.profdata" \
            -ignore-filename-regex='_fuzz\.cpp$|_model\.h$' |
            awk '$1 !~ /^(-|Filename)/ { printf "  %-28s lines %s (%d of %d), branches %s (%d of %d)\n", $1, $10, $8 - $9, $8, $13, $11 - $12, $11 }'
        passed=$((passed + 1))
    else
        echo "$target: COVERAGE RUN FAILED (log $log)"
        failed=$((failed + 1))
    fi
}

if [ "$mode" = coverage ]; then
    cmake --preset native -B "$BUILD-coverage" -DPX_FUZZ_COVERAGE=ON >/dev/null &&
        cmake --build "$BUILD-coverage" -j2 --target $BINARIES >/dev/null || exit 1
fi

count=0
for entry in $TARGETS; do count=$((count + 1)); done

for entry in $TARGETS; do
    target=${entry%%:*}
    corpus=${entry#*:}
    case $mode in
        merge) merge_target "$target" "$corpus" ;;
        coverage) coverage_target "$target" "$corpus" ;;
        *) replay "$target" "$corpus" ;;
    esac
done

if [ "$mode" = fuzz ] && [ "$seconds" -gt 0 ]; then
    share=$((seconds / count))
    [ $share -gt 0 ] || share=1
    for entry in $TARGETS; do
        fuzz_target "${entry%%:*}" "${entry#*:}" "$share"
    done
fi

echo "fuzz: $passed passed, $failed failed"
[ $failed -eq 0 ]
