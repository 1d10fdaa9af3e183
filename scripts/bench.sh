#!/bin/sh
# Benchmarks under Wine: install against CopyFileA, peak memory of an install, start-up to the dialog; prints a table.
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
SMALL=$(sed -n 's/^RESULT small //p' "$WORK/throughput.txt")

echo "== Peak memory: a fresh process that only loads the large package and installs it"
mkdir -p "$WORK/memory-out"
: >"$WORK/memory-all.txt"
i=0
while [ $i -lt "$ROUNDS" ]; do
    rm -rf "$WORK/memory-out" && mkdir -p "$WORK/memory-out"
    run memory.txt memory "$WORK/large/setup.exe" "$WORK/memory-out"
    line=$(sed -n 's/^RESULT memory //p' "$WORK/memory.txt")
    echo "$line" >>"$WORK/memory-all.txt"
    i=$((i + 1))
    echo "  memory run $i: peak growth $(field "$line" peak_growth) bytes, largest entry $(field "$line" largest) bytes"
done
rm -rf "$WORK/memory-out"
LARGEST=$(field "$(head -1 "$WORK/memory-all.txt")" largest)
GROWTHS=$(while read -r line; do field "$line" peak_growth; done <"$WORK/memory-all.txt")
GROWTH=$(echo "$GROWTHS" | median)
GROWTH_MIN=$(echo "$GROWTHS" | sort -n | head -1)
GROWTH_MAX=$(echo "$GROWTHS" | sort -n | tail -1)
echo "== Where the time of one entry goes (each step alone, averaged; small entries 4 KiB, large 24 MiB)"
run profile.txt profile "$WORK"
sed -n 's/^PROFILE //p' "$WORK/profile.txt"
echo
rm -rf "$WORK/large" "$WORK/small" "$WORK/profile"

echo "== Start-up: from CreateProcess to a visible dialog, then WM_CLOSE"
run makesetup.txt makesetup "$ROOT/$BUILD/setup.exe" "$WORK/bench-setup.exe"
run startup.txt startup "$STARTUP_ROUNDS" "$WORK/bench-setup.exe" "$ROOT/$BUILD/bench/minimal_dialog.exe" "$WORK"
STARTUP=$(sed -n 's/^RESULT startup //p' "$WORK/startup.txt")

verdict() { awk -v v="$1" -v g="$2" -v dir="$3" 'BEGIN { ok = (dir == "min") ? (v >= g) : (v <= g); print ok ? "met" : "MISSED" }'; }
mib() { awk -v b="$1" 'BEGIN { printf "%+.2f", b / 1048576 }'; }
usOf() { sed -n "s/^PROFILE $1  *\([0-9.]*\) us$/\1/p" "$WORK/profile.txt"; }

echo "== Figures (median of $ROUNDS rounds, start-up of $STARTUP_ROUNDS; spread = lowest..highest of the per-round"
echo "   ratios; best/best = the same ratio from each side's fastest round, the least disturbed by other load)"
printf '%-34s %-32s %-32s %-20s %-10s %-8s %s\n' "figure" "ours" "yardstick" "ratio (spread)" "goal" "verdict" "best/best"
printf '%-34s %-32s %-32s %-20s %-10s %-8s %s\n' "large entries, 8 x 24 MiB" \
    "install $(field "$LARGE" install_ms) ms, $(field "$LARGE" install_mibs) MiB/s" \
    "CopyFileA $(field "$LARGE" copy_ms) ms, $(field "$LARGE" copy_mibs) MiB/s" \
    "$(field "$LARGE" ratio) ($(field "$LARGE" ratio_min)..$(field "$LARGE" ratio_max))" ">= 0.5" \
    "$(verdict "$(field "$LARGE" ratio)" 0.5 min)" "$(field "$LARGE" ratio_best)"
printf '%-34s %-32s %-32s %-20s %-10s %-8s %s\n' "small entries, 3000 x 4 KiB" \
    "install $(field "$SMALL" install_ms) ms" "CopyFileA $(field "$SMALL" copy_ms) ms" \
    "$(field "$SMALL" ratio) ($(field "$SMALL" ratio_min)..$(field "$SMALL" ratio_max))" ">= 1.0" \
    "$(verdict "$(field "$SMALL" ratio)" 1.0 min)" "$(field "$SMALL" ratio_best)"
EXCESS=$((GROWTH - LARGEST))
printf '%-34s %-32s %-32s %-20s %-10s %-8s %s\n' "peak memory of the install" \
    "peak growth $(mib "$GROWTH" | tr -d +) MiB" "largest entry $(mib "$LARGEST" | tr -d +) MiB" \
    "$(mib "$EXCESS") MiB ($(mib $((GROWTH_MIN - LARGEST)))..$(mib $((GROWTH_MAX - LARGEST))))" "<= 2 MiB" \
    "$(verdict "$EXCESS" 2097152 max)" "-"
printf '%-34s %-32s %-32s %-20s %-10s %-8s %s\n' "start-up to the visible dialog" \
    "setup.exe $(field "$STARTUP" installer_ms) ms" "minimal dialog $(field "$STARTUP" minimal_ms) ms" \
    "$(field "$STARTUP" ratio) ($(field "$STARTUP" ratio_min)..$(field "$STARTUP" ratio_max))" "<= 1.2" \
    "$(verdict "$(field "$STARTUP" ratio)" 1.2 max)" "$(field "$STARTUP" ratio_best)"
echo
echo "Throughput ratios are CopyFileA time / install time (1.0: the install is as fast as the plain copy)."
echo "Peak growth is PeakWorkingSetSize after the install minus WorkingSetSize before it (Wine reports no peak"
echo "for private bytes: its PeakPagefileUsage is the current figure)."
FRESH=$(usOf "  step: fseek + fread 24 MiB into the fresh block")
TOUCHED=$(usOf "fread 24 MiB into memory already touched")
awk -v f="$FRESH" -v t="$TOUCHED" 'BEGIN { if (f > 0 && t > 0) printf "Large entries: reading 24 MiB into the fresh block took %.0f ms, into memory already touched %.0f ms;\nthe difference is the first touch of the block'"'"'s 6144 pages, which CopyFileA'"'"'s reused 64 KiB buffer never pays.\n", f / 1000, t / 1000 }'
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
