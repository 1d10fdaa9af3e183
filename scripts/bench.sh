#!/bin/sh
# Benchmarks under Wine: install against CopyFileA, copy buffer sizes, memory and a 1.5 GiB entry, start-up; a table.
# Usage: scripts/bench.sh [ROUNDS]   (PX_BENCH_BUILD picks the build folder, default build/bench-64)
set -e
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${PX_BENCH_BUILD:-build/bench-64}
ROUNDS=${1:-5}
# A start costs a fraction of a second and varies most with the machine's load, so it gets more rounds.
STARTUP_ROUNDS=${PX_BENCH_STARTUP_ROUNDS:-$((ROUNDS * 3))}

./scripts/setup.sh
cmake --preset win64-tests -B "$BUILD" >/dev/null
cmake --build "$BUILD" -j2 --target pxbench minimal_dialog setup >/dev/null

# The dialogs need a display of their own, the same on every machine.
PX_FORCE_XVFB=1
. ./scripts/wine-env.sh
trap wine_session_stop EXIT
trap 'exit 130' INT TERM
wine_session_start

WORK="$PX_RUN_DIR/work"
mkdir -p "$WORK"
BENCH="$ROOT/$BUILD/bench/pxbench.exe"
# Output goes to files: a Wine helper process started on the way may hold a pipe open long after the program ends.
run() {
    out=$1
    shift
    "$ROOT/scripts/wine-run" "$BENCH" "$@" </dev/null >"$WORK/$out" 2>"$WORK/$out.err" || {
        cat "$WORK/$out" "$WORK/$out.err" >&2
        echo "bench: pxbench $1 failed" >&2
        exit 1
    }
    # The Windows run-time library ends its lines with CR LF.
    tr -d '\r' <"$WORK/$out" >"$WORK/$out.lf" && mv "$WORK/$out.lf" "$WORK/$out"
    grep -v -e '^RESULT' -e '^PROFILE' "$WORK/$out" || true
}
field() { echo "$1" | tr ' ' '\n' | sed -n "s/^$2=//p"; }
median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.0f\n", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "Machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); $("${WINELOADER:-wine}" --version 2>/dev/null)"
echo "Every figure is the median of $ROUNDS rounds after one warm-up round; install and its yardstick alternate"
echo "within each round. The warm-up leaves the package and the source files in the page cache, so the copies"
echo "read from memory (warm cache) and write into it; nothing is flushed to disk."
echo

echo "== Throughput: InstallAllEntries against CopyFileA of the same files into a fresh folder"
run throughput.txt throughput "$WORK" all "$ROUNDS"
LARGE=$(sed -n 's/^RESULT large //p' "$WORK/throughput.txt")
UNCHECKED=$(sed -n 's/^RESULT large-unchecked //p' "$WORK/throughput.txt")
SMALL=$(sed -n 's/^RESULT small //p' "$WORK/throughput.txt")

echo "== Copy buffer: the installer's streaming copy of the large entries (checked) with each buffer size"
run buffers.txt buffers "$WORK" "$ROUNDS"
sed -n 's/^RESULT buffer //p' "$WORK/buffers.txt" | while read -r line; do
    printf '  %5s KiB: %7s ms, CopyFileA/stream %s (%s..%s)\n' "$(field "$line" kib)" "$(field "$line" stream_ms)" \
        "$(field "$line" ratio)" "$(field "$line" ratio_min)" "$(field "$line" ratio_max)"
done

echo "== Where the time of one entry goes: ExtractEntry and CopyFileA of the same files, and the calls made per piece"
run profile.txt profile "$WORK"
sed -n 's/^PROFILE //p' "$WORK/profile.txt"
echo
rm -rf "$WORK"/large* "$WORK/small" "$WORK/profile" "$WORK/buffers"

# A gigabyte-sized install takes seconds, so the memory figure gets at most three fresh processes per size.
MEMORY_ROUNDS=$((ROUNDS < 3 ? ROUNDS : 3))
echo "== Peak working set: fresh processes that only load a package of one entry and install it ($MEMORY_ROUNDS each)"
peak_of() { # label size
    mkdir -p "$WORK/$1"
    run makeone.txt makeone "$WORK/$1/setup.exe" "$2" 1
    : >"$WORK/$1-peaks.txt"
    i=0
    while [ $i -lt "$MEMORY_ROUNDS" ]; do
        rm -rf "$WORK/memory-out" && mkdir -p "$WORK/memory-out"
        run memory.txt memory "$WORK/$1/setup.exe" "$WORK/memory-out"
        line=$(sed -n 's/^RESULT memory //p' "$WORK/memory.txt")
        field "$line" peak_ws_after >>"$WORK/$1-peaks.txt"
        i=$((i + 1))
        echo "  $1 run $i: peak working set $(field "$line" peak_ws_after) bytes"
    done
    rm -rf "$WORK/memory-out" "$WORK/$1"
}
peak_of one-1k 1024
peak_of one-1g 1073741824
PEAK_1K=$(median <"$WORK/one-1k-peaks.txt")
PEAK_1G=$(median <"$WORK/one-1g-peaks.txt")

echo "== One entry of 1.5 GiB: install it, then compare every byte with the pattern it was made from"
HUGE_SIZE=1610612736
mkdir -p "$WORK/huge" "$WORK/huge-out"
run makeone.txt makeone "$WORK/huge/setup.exe" $HUGE_SIZE 7
run huge.txt huge "$WORK/huge/setup.exe" "$WORK/huge-out" $HUGE_SIZE 7
HUGE=$(sed -n 's/^RESULT huge //p' "$WORK/huge.txt")
rm -rf "$WORK/huge" "$WORK/huge-out"
echo "  verdict $(field "$HUGE" verdict), bytes equal $(field "$HUGE" same), $(field "$HUGE" install_ms) ms" \
    "($(field "$HUGE" install_mibs) MiB/s), peak working set $(field "$HUGE" peak_ws) bytes"
echo

echo "== Start-up: from CreateProcess to a visible dialog, then WM_CLOSE"
run makesetup.txt makesetup "$ROOT/$BUILD/setup.exe" "$WORK/bench-setup.exe"
run startup.txt startup "$STARTUP_ROUNDS" "$WORK/bench-setup.exe" "$ROOT/$BUILD/bench/minimal_dialog.exe" "$WORK"
STARTUP=$(sed -n 's/^RESULT startup //p' "$WORK/startup.txt")

verdict() { awk -v v="$1" -v g="$2" -v dir="$3" 'BEGIN { ok = (dir == "min") ? (v >= g) : (v <= g); print ok ? "met" : "MISSED" }'; }
divide() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
mib() { awk -v b="$1" 'BEGIN { printf "%+.2f", b / 1048576 }'; }
row() { printf '%-38s %-32s %-32s %-20s %-12s %-8s %s\n' "$@"; }

echo "== Figures (median of $ROUNDS rounds, start-up of $STARTUP_ROUNDS; spread = lowest..highest of the per-round"
echo "   ratios; best/best = the same ratio from each side's fastest round, the least disturbed by other load)"
row "figure" "ours" "yardstick" "ratio (spread)" "goal" "verdict" "best/best"
usOf() { sed -n "s/^PROFILE $1  *\([0-9.]*\) us$/\1/p" "$WORK/profile.txt"; }
WIDE_US=$(usOf "EntryCrc32 of a 1 MiB piece, folded 512 bits wide")
NARROW_US=$(usOf "EntryCrc32 of a 1 MiB piece, folded 128 bits wide")
ZLIB_US=$(usOf "EntryCrc32 of a 1 MiB piece, zlib's crc32")
CRC_US=${WIDE_US:-${NARROW_US:-$ZLIB_US}} # the path that the install takes here
EXTRACT_US=$(usOf "ExtractEntry of 24 MiB to a new file")
COPY_US=$(usOf "CopyFileA of 24 MiB to a new file")
row "CRC-32 of 1 MiB, 512-bit fold" "VPCLMULQDQ ${WIDE_US:-(not here)} us" "zlib's crc32 ${ZLIB_US} us" \
    "$([ -n "$WIDE_US" ] && divide "$ZLIB_US" "$WIDE_US" || echo -)" "-" "-" "-"
row "  128-bit fold" "PCLMULQDQ ${NARROW_US:-(not here)} us" "zlib's crc32 ${ZLIB_US} us" \
    "$([ -n "$NARROW_US" ] && divide "$ZLIB_US" "$NARROW_US" || echo -)" "-" "-" "-"
row "large entries, 8 x 24 MiB, checked" \
    "install $(field "$LARGE" install_ms) ms, $(field "$LARGE" install_mibs) MiB/s" \
    "CopyFileA $(field "$LARGE" copy_ms) ms, $(field "$LARGE" copy_mibs) MiB/s" \
    "$(field "$LARGE" ratio) ($(field "$LARGE" ratio_min)..$(field "$LARGE" ratio_max))" ">= 1.25" \
    "$(verdict "$(field "$LARGE" ratio)" 1.25 min)" "$(field "$LARGE" ratio_best)"
row "  the same without checksums" \
    "install $(field "$UNCHECKED" install_ms) ms, $(field "$UNCHECKED" install_mibs) MiB/s" \
    "CopyFileA $(field "$UNCHECKED" copy_ms) ms, $(field "$UNCHECKED" copy_mibs) MiB/s" \
    "$(field "$UNCHECKED" ratio) ($(field "$UNCHECKED" ratio_min)..$(field "$UNCHECKED" ratio_max))" "-" "-" \
    "$(field "$UNCHECKED" ratio_best)"
CHECKED_RATIO=$(divide "$(field "$UNCHECKED" install_ms)" "$(field "$LARGE" install_ms)")
row "  checked against unchecked" "install $(field "$LARGE" install_ms) ms" \
    "unchecked $(field "$UNCHECKED" install_ms) ms" "$CHECKED_RATIO" ">= 0.85" "$(verdict "$CHECKED_RATIO" 0.85 min)" "-"
CPU_RATIO=$(divide "$(field "$LARGE" install_cpu_ms)" "$(field "$UNCHECKED" install_cpu_ms)")
row "  processor time, checked/unchecked" "checked $(field "$LARGE" install_cpu_ms) ms" \
    "unchecked $(field "$UNCHECKED" install_cpu_ms) ms" "$CPU_RATIO" "<= 1.2" "$(verdict "$CPU_RATIO" 1.2 max)" "-"
row "small entries, 3000 x 4 KiB, checked" \
    "install $(field "$SMALL" install_ms) ms" "CopyFileA $(field "$SMALL" copy_ms) ms" \
    "$(field "$SMALL" ratio) ($(field "$SMALL" ratio_min)..$(field "$SMALL" ratio_max))" ">= 1.0" \
    "$(verdict "$(field "$SMALL" ratio)" 1.0 min)" "$(field "$SMALL" ratio_best)"
PEAK_DIFF=$((PEAK_1G - PEAK_1K))
row "peak working set, 1 GiB entry" "$(mib "$PEAK_1G" | tr -d +) MiB" "1 KiB entry: $(mib "$PEAK_1K" | tr -d +) MiB" \
    "$(mib "$PEAK_DIFF") MiB" "within 2 MiB" "$(verdict "${PEAK_DIFF#-}" 2097152 max)" "-"
HUGE_OK=$([ "$(field "$HUGE" verdict)" = 1 ] && [ "$(field "$HUGE" same)" = 1 ] && echo met || echo MISSED)
row "one 1.5 GiB entry" "installed in $(field "$HUGE" install_ms) ms" "-" \
    "bytes equal: $(field "$HUGE" same)" "byte for byte" "$HUGE_OK" "-"
row "start-up to the visible dialog" \
    "setup.exe $(field "$STARTUP" installer_ms) ms" "minimal dialog $(field "$STARTUP" minimal_ms) ms" \
    "$(field "$STARTUP" ratio) ($(field "$STARTUP" ratio_min)..$(field "$STARTUP" ratio_max))" "<= 1.15" \
    "$(verdict "$(field "$STARTUP" ratio)" 1.15 max)" "$(field "$STARTUP" ratio_best)"
echo
echo "Throughput ratios are CopyFileA time / install time (1.0: the install is as fast as the plain copy)."
echo "Peak working set is PeakWorkingSetSize after the install (Wine reports no peak for private bytes)."
echo "Processor time is user + kernel time (GetProcessTimes) of the install, the mean of the rounds."
echo "A 24 MiB entry: ExtractEntry ${EXTRACT_US} us against CopyFileA ${COPY_US} us; its CRC-32 alone costs" \
    "24 x ${CRC_US} us."
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
