#!/bin/sh
# Benchmarks under Wine: install against CopyFileA, compressed packages (deflate and LZMA, beside NSIS's setup files of
# the same files), copy buffer sizes, memory and a 1.5 GiB entry, start-up, the installer's size; a table.
# Usage: scripts/bench.sh [ROUNDS]   (PX_BENCH_BUILD picks the build folder, default build/bench-64; PX_BENCH_BEFORE
# names the commit to compare the installer's size and the uncompressed throughput with, empty to skip that)
set -e
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${PX_BENCH_BUILD:-build/bench-64}
ROUNDS=${1:-5}
# A start costs a fraction of a second and varies most with the machine's load, so it gets more rounds.
STARTUP_ROUNDS=${PX_BENCH_STARTUP_ROUNDS:-$((ROUNDS * 3))}

# The last commit before LZMA entries and the installer built small.
BEFORE=${PX_BENCH_BEFORE-4b1157a}

# The payload of the compressed packages: real Windows DLLs as stand-ins for plug-ins (the PE builds of Debian's
# Wine, package libwine) and a help text, by fixed names so that every run packs the same bytes.
PAYLOAD_DLL_DIR=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
PAYLOAD_DLLS="d3dcompiler_47.dll wininet.dll riched20.dll gdiplus.dll crypt32.dll comctl32.dll"
PAYLOAD_TEXT=/usr/share/common-licenses/GPL-3
# Two packages of similar files, as plug-in authors ship them, whose files share much with one another: a language
# file per language (the catalogues of country names that Debian's iso-codes installs, one per language, as
# Languages/<lang>.lng) and versions of one runtime DLL side by side (from the same Wine folder, in Plugins).
LOCALE_DIR=/usr/share/locale
LANGUAGE_CATALOGUE=LC_MESSAGES/iso_3166.mo
FAMILY_DLLS="msvcr70.dll msvcr71.dll msvcr80.dll msvcr90.dll msvcr100.dll msvcr110.dll msvcr120.dll"

./scripts/setup.sh
for f in $PAYLOAD_DLLS $FAMILY_DLLS; do
    [ -f "$PAYLOAD_DLL_DIR/$f" ] || { echo "bench: $PAYLOAD_DLL_DIR/$f is missing (package libwine)" >&2; exit 1; }
done
ls "$LOCALE_DIR"/*/$LANGUAGE_CATALOGUE >/dev/null 2>&1 ||
    { echo "bench: no $LOCALE_DIR/*/$LANGUAGE_CATALOGUE (package iso-codes)" >&2; exit 1; }
[ -f "$PAYLOAD_TEXT" ] || { echo "bench: $PAYLOAD_TEXT is missing (package base-files)" >&2; exit 1; }
cmake --preset win64-tests -B "$BUILD" >/dev/null
cmake --build "$BUILD" -j2 --target pxbench minimal_dialog setup pxpack >/dev/null
# NSIS is the yardstick only: makensis builds setup files of the same payload, which are measured beside ours.
MAKENSIS=$(command -v makensis || true)
[ -n "$MAKENSIS" ] || { echo "bench: makensis is missing (package nsis)" >&2; exit 1; }
# The shipped 32-bit installer, and the same built from the commit before, for its growth. The old sources are
# unpacked from git into a build folder of their own, built once and kept.
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j2 --target setup >/dev/null
BEFORE_SOURCE=
if [ -n "$BEFORE" ]; then
    BEFORE_ID=$(git rev-parse --short "$BEFORE^{commit}")
    BEFORE_SOURCE="$ROOT/build/bench-before-$BEFORE_ID"
    if [ ! -f "$BEFORE_SOURCE/CMakePresets.json" ]; then
        rm -rf "$BEFORE_SOURCE" && mkdir -p "$BEFORE_SOURCE"
        git archive "$BEFORE_ID" | tar -x -C "$BEFORE_SOURCE"
    fi
    (cd "$BEFORE_SOURCE" && cmake --preset win32 >/dev/null && cmake --build --preset win32 -j2 --target setup >/dev/null &&
        cmake --preset win64-tests >/dev/null && cmake --build --preset win64-tests -j2 --target pxbench >/dev/null)
fi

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
run_program() {
    program=$1
    out=$2
    shift 2
    "$ROOT/scripts/wine-run" "$program" "$@" </dev/null >"$WORK/$out" 2>"$WORK/$out.err" || {
        cat "$WORK/$out" "$WORK/$out.err" >&2
        echo "bench: $(basename "$program") $1 failed" >&2
        exit 1
    }
    # The Windows run-time library ends its lines with CR LF.
    tr -d '\r' <"$WORK/$out" >"$WORK/$out.lf" && mv "$WORK/$out.lf" "$WORK/$out"
    grep -v -e '^RESULT' -e '^PROFILE' "$WORK/$out" || true
}
run() { run_program "$BENCH" "$@"; }
field() { echo "$1" | tr ' ' '\n' | sed -n "s/^$2=//p"; }
median() { # [FORMAT]
    sort -n | awk -v f="${1:-%.0f}" '{ v[NR] = $1 } END { printf f "\n", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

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

if [ -n "$BEFORE_SOURCE" ]; then
    # Uncompressed packages must install as fast as before: both programs in turn, in fresh processes of one round
    # each, so that a change of load on the machine meets both alike.
    echo "== Uncompressed installs, now against pxbench built from $BEFORE_ID (before LZMA and the smaller installer)"
    BEFORE_BENCH="$BEFORE_SOURCE/build/win64/bench/pxbench.exe"
    mkdir -p "$WORK/before"
    for kind in large small; do
        : >"$WORK/compare-$kind-now.txt"
        : >"$WORK/compare-$kind-before.txt"
    done
    i=0
    while [ $i -lt "$ROUNDS" ]; do
        for kind in large small; do
            for side in $([ $((i % 2)) = 0 ] && echo now before || echo before now); do
                program=$BENCH
                [ $side = before ] && program=$BEFORE_BENCH
                run_program "$program" compare-round.txt throughput "$WORK/before" $kind 1 >/dev/null
                line=$(sed -n "s/^RESULT $kind //p" "$WORK/compare-round.txt")
                echo "$(field "$line" ratio) $(field "$line" install_ms)" >>"$WORK/compare-$kind-$side.txt"
            done
        done
        i=$((i + 1))
        for kind in large small; do
            echo "  $kind round $i: CopyFileA/install now $(sed -n "${i}p" "$WORK/compare-$kind-now.txt" | cut -d' ' -f1)," \
                "before $(sed -n "${i}p" "$WORK/compare-$kind-before.txt" | cut -d' ' -f1)"
        done
    done
    rm -rf "$WORK/before"
fi

echo "== Compressed package: $PAYLOAD_DLLS and $(basename "$PAYLOAD_TEXT") as help"
mkdir -p "$WORK/payload/Plugins" "$WORK/payload/Help"
for f in $PAYLOAD_DLLS; do cp "$PAYLOAD_DLL_DIR/$f" "$WORK/payload/Plugins/"; done
cp "$PAYLOAD_TEXT" "$WORK/payload/Help/$(basename "$PAYLOAD_TEXT").txt"
RAW_SUM=0 GZIP_SUM=0 XZ_SUM=0
for f in "$WORK"/payload/*/*; do
    RAW_SUM=$((RAW_SUM + $(wc -c <"$f")))
    GZIP_SUM=$((GZIP_SUM + $(gzip -9 -n -c "$f" | wc -c)))
    XZ_SUM=$((XZ_SUM + $(xz -9 -T1 -c "$f" | wc -c)))
done
winpath() { echo "Z:$1" | tr / '\\'; }
pack() { # setup-name [--compress]
    out=$1
    shift
    run_program "$ROOT/$BUILD/tools/pxpack.exe" pxpack.txt --stub "$(winpath "$ROOT/$BUILD/setup.exe")" "$@" \
        --out "$(winpath "$WORK/$out")" --name "Wine DLLs" --version 8.0 --from "$(winpath "$WORK/payload")"
}
seconds_since() { awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }'; }
PACK_START=$(date +%s.%N)
pack payload-deflated.exe --compress
PACK_SECONDS=$(seconds_since "$PACK_START")
PACK_START=$(date +%s.%N)
pack payload-lzma.exe --compress=lzma
LZMA_PACK_SECONDS=$(seconds_since "$PACK_START")
pack payload-stored.exe
STUB_BYTES=$(wc -c <"$ROOT/$BUILD/setup.exe")
DEFLATED_PACKAGE=$(($(wc -c <"$WORK/payload-deflated.exe") - STUB_BYTES))
LZMA_PACKAGE=$(($(wc -c <"$WORK/payload-lzma.exe") - STUB_BYTES))
STORED_PACKAGE=$(($(wc -c <"$WORK/payload-stored.exe") - STUB_BYTES))
run compressed.txt compressed "$WORK" "$WORK/payload-stored.exe" "$WORK/payload-deflated.exe" "$ROUNDS"
PAYLOAD=$(sed -n 's/^RESULT payload //p' "$WORK/compressed.txt")
COMPRESSED=$(sed -n 's/^RESULT compressed //p' "$WORK/compressed.txt")
ENTRY_BYTES=$(field "$PAYLOAD" entry_bytes)
echo "  files $RAW_SUM bytes; gzip -9 $GZIP_SUM; xz -9 $XZ_SUM; pxpack --compress (${PACK_SECONDS} s under Wine):" \
    "entries $ENTRY_BYTES, package $DEFLATED_PACKAGE; --compress=lzma (${LZMA_PACK_SECONDS} s): package $LZMA_PACKAGE" \
    "(stored: package $STORED_PACKAGE)"

if [ -n "$BEFORE_SOURCE" ]; then
    # Deflated packages must install as fast as before: the compressed benchmark of both builds in turn, a round each.
    echo "== Deflated install, now against pxbench built from $BEFORE_ID"
    : >"$WORK/deflate-now.txt"
    : >"$WORK/deflate-before.txt"
    i=0
    while [ $i -lt "$ROUNDS" ]; do
        for side in $([ $((i % 2)) = 0 ] && echo now before || echo before now); do
            program=$BENCH
            [ $side = before ] && program=$BEFORE_BENCH
            run_program "$program" deflate-round.txt compressed "$WORK" "$WORK/payload-stored.exe" \
                "$WORK/payload-deflated.exe" 1 >/dev/null
            field "$(sed -n 's/^RESULT compressed //p' "$WORK/deflate-round.txt")" deflated_ms >>"$WORK/deflate-$side.txt"
        done
        i=$((i + 1))
        echo "  round $i: deflated install now $(sed -n "${i}p" "$WORK/deflate-now.txt") ms," \
            "before $(sed -n "${i}p" "$WORK/deflate-before.txt") ms"
    done
fi

# NSIS's setup files of the same files: zlib, lzma (each file a stream of its own, as ours) and lzma solid (one
# stream for all), each with its progress page only, installing as soon as it shows and closing itself. Sizes are
# of the 32-bit ANSI setup files (as ours); the times are of the 64-bit ones, which this machine's Wine runs.
nsis_script() { # compressor target outfile payload-folder
    # printf, not echo: the script's backslashes must reach makensis as they are.
    {
        printf 'Target %s\nSetCompressor /FINAL %s\nName "Wine DLLs"\nOutFile "%s"\n' "$2" "$1" "$3"
        printf 'RequestExecutionLevel user\nInstallDir "$TEMP\\nsis-bench"\nAutoCloseWindow true\nPage instfiles\n'
        printf 'Section\n'
        for folder in "$4"/*; do
            printf 'SetOutPath "$INSTDIR\\%s"\n' "$(basename "$folder")"
            for f in "$folder"/*; do printf 'File "%s"\n' "$f"; done
        done
        printf 'SectionEnd\n'
    } >"$WORK/nsis.nsi"
    "$MAKENSIS" -V1 "$WORK/nsis.nsi" >"$WORK/makensis.log" 2>&1 || { cat "$WORK/makensis.log" >&2; exit 1; }
}
# A setup file of each kind holding the help text alone: its install costs the program's start, window and end.
mkdir -p "$WORK/one/Help"
cp "$WORK/payload/Help/"* "$WORK/one/Help/"
pack_one() { # setup-name [--compress...]
    out=$1
    shift
    run_program "$ROOT/$BUILD/tools/pxpack.exe" pxpack-one.txt --stub "$(winpath "$ROOT/$BUILD/setup.exe")" "$@" \
        --out "$(winpath "$WORK/$out")" --name "Wine DLLs" --version 8.0 --from "$(winpath "$WORK/one")"
}
pack_one one-stored.exe
pack_one one-deflated.exe --compress
pack_one one-lzma.exe --compress=lzma
# The same payloads behind the shipped 32-bit installer, for the sizes.
pack32() { # setup-name [--compress...]
    out=$1
    shift
    "$ROOT/build/native/tools/pxpack" --stub "$ROOT/build/win32/setup.exe" "$@" --out "$WORK/$out" \
        --name "Wine DLLs" --version 8.0 --from "$WORK/payload" >/dev/null
}
cmake --preset native >/dev/null && cmake --build --preset native -j2 --target pxpack >/dev/null
pack32 size-deflated.exe --compress
pack32 size-lzma.exe --compress=lzma
echo "== NSIS $("$MAKENSIS" -VERSION) setup files of the same files"
for kind in zlib lzma lzma-solid; do
    compressor=$kind
    [ $kind = lzma-solid ] && compressor="/SOLID lzma"
    nsis_script "$compressor" x86-ansi "$WORK/nsis-$kind-x86.exe" "$WORK/payload"
    nsis_script "$compressor" amd64-unicode "$WORK/nsis-$kind.exe" "$WORK/payload"
    nsis_script "$compressor" amd64-unicode "$WORK/nsis-one-$kind.exe" "$WORK/one"
    echo "  NSIS $kind: 32-bit setup file $(wc -c <"$WORK/nsis-$kind-x86.exe") bytes"
done

echo "== Packages of similar files: a language pack and a plug-in family, beside the benchmark set"
mkdir -p "$WORK/languages/Languages" "$WORK/family/Plugins"
for f in "$LOCALE_DIR"/*/$LANGUAGE_CATALOGUE; do
    language=${f#"$LOCALE_DIR"/}
    cp "$f" "$WORK/languages/Languages/${language%%/*}.lng"
done
for f in $FAMILY_DLLS; do cp "$PAYLOAD_DLL_DIR/$f" "$WORK/family/Plugins/"; done
PXPACK_NATIVE="$ROOT/build/native/tools/pxpack"
# Where pxpack chains LZMA entries by default, a flag of its own keeps one stream per entry; that column shows only
# when its help names such a flag.
PER_ENTRY_FLAG=$("$PXPACK_NATIVE" --help | grep -o -e '--no-chains*' | head -1 || true)
pack_native() { # stub setup-name folder [--compress...]
    stub=$1 out=$2 from=$3
    shift 3
    "$PXPACK_NATIVE" --quiet --stub "$stub" "$@" --out "$WORK/$out" --name "$from" --version 1.0 --from "$WORK/$from" \
        >/dev/null
}
# The encoder takes most of this section's time, so the setup files for the sizes (behind the shipped 32-bit
# installer) and those for the install times (behind the 64-bit build that Wine runs here) are built side by side,
# while makensis builds its own.
(
    for package in languages family; do
        pack_native "$ROOT/build/win32/setup.exe" "$package-lzma-x86.exe" $package --compress=lzma
        [ -z "$PER_ENTRY_FLAG" ] ||
            pack_native "$ROOT/build/win32/setup.exe" "$package-entries-x86.exe" $package --compress=lzma "$PER_ENTRY_FLAG"
    done
    [ -z "$PER_ENTRY_FLAG" ] || pack32 size-entries.exe --compress=lzma "$PER_ENTRY_FLAG"
) &
SIZES_JOB=$!
(
    for package in languages family; do
        pack_native "$ROOT/$BUILD/setup.exe" "$package-lzma.exe" $package --compress=lzma
        # The floor: xz's raw LZMA at its strongest setting of the files joined, in the package's order, without an
        # installer or any record of the files.
        cat "$WORK/$package"/*/* | xz --format=raw -9e -T1 -q -c | wc -c >"$WORK/$package-xz.txt"
    done
) &
TIMES_JOB=$!
for package in languages family; do
    nsis_script lzma x86-ansi "$WORK/nsis-$package-lzma-x86.exe" "$WORK/$package"
    nsis_script "/SOLID lzma" x86-ansi "$WORK/nsis-$package-lzma-solid-x86.exe" "$WORK/$package"
    nsis_script "/SOLID lzma" amd64-unicode "$WORK/nsis-$package-lzma-solid.exe" "$WORK/$package"
done
wait $SIZES_JOB
wait $TIMES_JOB
size_of() { [ -f "$WORK/$1" ] && wc -c <"$WORK/$1" || echo -; }
similar_row() { # package files lzma per-entry nsis-lzma nsis-solid xz
    if [ -n "$PER_ENTRY_FLAG" ]; then
        printf '  %-26s %12s %12s %12s %12s %15s %20s\n' "$@"
    else
        printf '  %-26s %12s %12s %12s %15s %20s\n' "$1" "$2" "$3" "$5" "$6" "$7"
    fi
}
similar_row "package" "files" "pxpack lzma" "$PER_ENTRY_FLAG" "NSIS lzma" "NSIS lzma solid" "xz -9e joined (raw)"
for package in languages family; do
    bytes=$(cat "$WORK/$package"/*/* | wc -c)
    eval "${package}_BYTES=$bytes"
    similar_row "$package ($(ls "$WORK/$package"/*/* | wc -l) files)" "$bytes" "$(size_of $package-lzma-x86.exe)" \
        "$(size_of $package-entries-x86.exe)" "$(size_of nsis-$package-lzma-x86.exe)" \
        "$(size_of nsis-$package-lzma-solid-x86.exe)" "$(cat "$WORK/$package-xz.txt")"
done
similar_row "benchmark set ($(ls "$WORK"/payload/*/* | wc -l) files)" "$RAW_SUM" "$(size_of size-lzma.exe)" \
    "$(size_of size-entries.exe)" "$(size_of nsis-lzma-x86.exe)" "$(size_of nsis-lzma-solid-x86.exe)" "-"
run peers.txt peers "$WORK" "$ROUNDS" \
    "pexolan:stored:$WORK/payload-stored.exe:$WORK/one-stored.exe" \
    "pexolan:deflate:$WORK/payload-deflated.exe:$WORK/one-deflated.exe" \
    "pexolan:lzma:$WORK/payload-lzma.exe:$WORK/one-lzma.exe" \
    "nsis:nsis-zlib:$WORK/nsis-zlib.exe:$WORK/nsis-one-zlib.exe" \
    "nsis:nsis-lzma:$WORK/nsis-lzma.exe:$WORK/nsis-one-lzma.exe" \
    "nsis:nsis-lzma-solid:$WORK/nsis-lzma-solid.exe:$WORK/nsis-one-lzma-solid.exe" \
    "pexolan:languages-lzma:$WORK/languages-lzma.exe:$WORK/one-lzma.exe" \
    "nsis:languages-nsis-lzma-solid:$WORK/nsis-languages-lzma-solid.exe:$WORK/nsis-one-lzma-solid.exe" \
    "pexolan:family-lzma:$WORK/family-lzma.exe:$WORK/one-lzma.exe" \
    "nsis:family-nsis-lzma-solid:$WORK/nsis-family-lzma-solid.exe:$WORK/nsis-one-lzma-solid.exe"
peer() { sed -n "s/^RESULT peer label=$1 //p" "$WORK/peers.txt"; }
SIZE_DEFLATED=$(wc -c <"$WORK/size-deflated.exe")
SIZE_LZMA=$(wc -c <"$WORK/size-lzma.exe")
SIZE_NSIS_ZLIB=$(wc -c <"$WORK/nsis-zlib-x86.exe")
SIZE_NSIS_LZMA=$(wc -c <"$WORK/nsis-lzma-x86.exe")
SIZE_NSIS_SOLID=$(wc -c <"$WORK/nsis-lzma-solid-x86.exe")
for package in languages family; do
    eval "SIZE_${package}_LZMA=$(size_of $package-lzma-x86.exe) SIZE_${package}_ENTRIES=$(size_of $package-entries-x86.exe)"
    eval "SIZE_${package}_NSIS_LZMA=$(size_of nsis-$package-lzma-x86.exe)"
    eval "SIZE_${package}_NSIS_SOLID=$(size_of nsis-$package-lzma-solid-x86.exe)"
    eval "XZ_${package}=$(cat "$WORK/$package-xz.txt")"
done
SIZE_ENTRIES=$(size_of size-entries.exe)
rm -rf "$WORK/payload" "$WORK/one" "$WORK"/payload-*.exe "$WORK"/one-*.exe "$WORK"/nsis-*.exe "$WORK"/size-*.exe
# The plug-in family's setup file stays for the peak working set below.
rm -rf "$WORK/languages" "$WORK/family" "$WORK"/languages-* "$WORK"/family-*-x86.exe "$WORK"/family-xz.txt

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
peak_of_setup() { # label setup
    : >"$WORK/$1-peaks.txt"
    i=0
    while [ $i -lt "$MEMORY_ROUNDS" ]; do
        rm -rf "$WORK/memory-out" && mkdir -p "$WORK/memory-out"
        run memory.txt memory "$2" "$WORK/memory-out"
        line=$(sed -n 's/^RESULT memory //p' "$WORK/memory.txt")
        field "$line" peak_ws_after >>"$WORK/$1-peaks.txt"
        i=$((i + 1))
        echo "  $1 run $i: peak working set $(field "$line" peak_ws_after) bytes"
    done
    rm -rf "$WORK/memory-out"
}
peak_of() { # label maker size
    mkdir -p "$WORK/$1"
    run "$2.txt" "$2" "$WORK/$1/setup.exe" "$3" 1
    peak_of_setup "$1" "$WORK/$1/setup.exe"
    rm -rf "$WORK/$1"
}
peak_of one-1k makeone 1024
peak_of one-1g makeone 1073741824
# Deflated about a hundredfold: the inflater's output, not the file's reads, carries the install.
peak_of deflated-512m makedeflated 536870912
# LZMA, with the largest dictionary the installer takes (16 MiB), which the 128 MiB go round eight times.
peak_of lzma-128m makelzma 134217728
PEAK_1K=$(median <"$WORK/one-1k-peaks.txt")
PEAK_1G=$(median <"$WORK/one-1g-peaks.txt")
PEAK_512D=$(median <"$WORK/deflated-512m-peaks.txt")
PEAK_LZMA=$(median <"$WORK/lzma-128m-peaks.txt")
# A package of several LZMA entries, as --compress=lzma makes it, installed by the run as the installer does.
peak_of_setup family-lzma "$WORK/family-lzma.exe"
rm -f "$WORK/family-lzma.exe"
PEAK_FAMILY=$(median <"$WORK/family-lzma-peaks.txt")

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
if [ -n "$BEFORE_SOURCE" ]; then
    for kind in large small; do
        NOW_RATIO=$(cut -d' ' -f1 "$WORK/compare-$kind-now.txt" | median %.2f)
        OLD_RATIO=$(cut -d' ' -f1 "$WORK/compare-$kind-before.txt" | median %.2f)
        OLD_LOWEST=$(cut -d' ' -f1 "$WORK/compare-$kind-before.txt" | sort -n | head -1)
        row "  $kind: now against $BEFORE_ID" \
            "now $NOW_RATIO ($(cut -d' ' -f2 "$WORK/compare-$kind-now.txt" | median %.1f) ms)" \
            "before $OLD_RATIO ($(cut -d' ' -f2 "$WORK/compare-$kind-before.txt" | median %.1f) ms)" \
            "$(divide "$NOW_RATIO" "$OLD_RATIO")" ">= before's lowest" "$(verdict "$NOW_RATIO" "$OLD_LOWEST" min)" "-"
    done
fi
SIZE_RATIO=$(divide "$ENTRY_BYTES" "$GZIP_SUM")
row "compressed package: 6 DLLs, help" "entries $ENTRY_BYTES bytes" "gzip -9 $GZIP_SUM bytes" "$SIZE_RATIO" "<= 1.05" \
    "$(verdict "$SIZE_RATIO" 1.05 max)" "-"
row "  against the files and xz -9" "package $DEFLATED_PACKAGE bytes" "files $RAW_SUM, xz -9 $XZ_SUM" \
    "$(divide "$ENTRY_BYTES" "$RAW_SUM") of the files" "-" "-" "-"
row "  --compress=lzma, 32-bit setup file" "$SIZE_LZMA bytes" "NSIS lzma $SIZE_NSIS_LZMA bytes" \
    "$(divide "$SIZE_LZMA" "$SIZE_NSIS_LZMA")" "< 1" "$(verdict "$SIZE_LZMA" "$((SIZE_NSIS_LZMA - 1))" max)" "-"
row "  against NSIS lzma solid" "$SIZE_LZMA bytes" "NSIS lzma solid $SIZE_NSIS_SOLID bytes" \
    "$(divide "$SIZE_LZMA" "$SIZE_NSIS_SOLID")" "<= 1" "$(verdict "$SIZE_LZMA" "$SIZE_NSIS_SOLID" max)" "-"
[ -z "$PER_ENTRY_FLAG" ] || row "  one stream per entry ($PER_ENTRY_FLAG)" "$SIZE_ENTRIES bytes" \
    "NSIS lzma solid $SIZE_NSIS_SOLID bytes" "$(divide "$SIZE_ENTRIES" "$SIZE_NSIS_SOLID")" "-" "-" "-"
row "  --compress, 32-bit setup file" "$SIZE_DEFLATED bytes" "NSIS zlib $SIZE_NSIS_ZLIB bytes" \
    "$(divide "$SIZE_DEFLATED" "$SIZE_NSIS_ZLIB")" "-" "-" "-"
per_byte() { awk -v ms="$1" -v b="${2:-$RAW_SUM}" 'BEGIN { printf "%.2f ns/B", ms * 1e6 / b }'; } # ms [bytes]
for kind in stored deflate lzma; do
    ours=$(peer $kind)
    case $kind in stored) theirs= ;; deflate) theirs=$(peer nsis-zlib) ;; lzma) theirs=$(peer nsis-lzma) ;; esac
    if [ -n "$theirs" ]; then
        ratio=$(divide "$(field "$ours" cost_ms)" "$(field "$theirs" cost_ms)")
        goal=-
        [ $kind = lzma ] && goal="<= 0.5"
        row "install cost, $kind, with the window" "$(field "$ours" cost_ms) ms, $(per_byte "$(field "$ours" cost_ms)")" \
            "NSIS $(field "$theirs" cost_ms) ms, $(per_byte "$(field "$theirs" cost_ms)")" "$ratio" "$goal" \
            "$([ "$goal" = - ] && echo - || verdict "$ratio" 0.5 max)" \
            "$(divide "$(field "$ours" best_cost_ms)" "$(field "$theirs" best_cost_ms)")"
    else
        row "install cost, $kind, with the window" "$(field "$ours" cost_ms) ms, $(per_byte "$(field "$ours" cost_ms)")" \
            "-" "-" "-" "-" "-"
    fi
done
SOLID=$(peer nsis-lzma-solid)
LZMA_COST=$(peer lzma)
SOLID_COST_RATIO=$(divide "$(field "$LZMA_COST" cost_ms)" "$(field "$SOLID" cost_ms)")
row "  lzma against NSIS lzma solid" "$(field "$LZMA_COST" cost_ms) ms" \
    "NSIS $(field "$SOLID" cost_ms) ms, $(per_byte "$(field "$SOLID" cost_ms)")" "$SOLID_COST_RATIO" "<= 0.5" \
    "$(verdict "$SOLID_COST_RATIO" 0.5 max)" \
    "$(divide "$(field "$LZMA_COST" best_cost_ms)" "$(field "$SOLID" best_cost_ms)")"
for package in languages family; do
    eval "bytes=\$${package}_BYTES lzma=\$SIZE_${package}_LZMA entries=\$SIZE_${package}_ENTRIES"
    eval "nsis_lzma=\$SIZE_${package}_NSIS_LZMA solid=\$SIZE_${package}_NSIS_SOLID xz=\$XZ_${package}"
    title="language pack"
    [ $package = family ] && title="plug-in family"
    row "$title, lzma, 32-bit" "$lzma bytes" "NSIS lzma solid $solid bytes" \
        "$(divide "$lzma" "$solid")" "<= 1" "$(verdict "$lzma" "$solid" max)" "-"
    [ -z "$PER_ENTRY_FLAG" ] || row "  one stream per entry ($PER_ENTRY_FLAG)" "$entries bytes" \
        "NSIS lzma solid $solid bytes" "$(divide "$entries" "$solid")" "-" "-" "-"
    row "  against NSIS lzma (file by file)" "$lzma bytes" "NSIS lzma $nsis_lzma bytes" \
        "$(divide "$lzma" "$nsis_lzma")" "-" "-" "-"
    row "  against xz -9e, files joined, raw" "$lzma bytes" "xz $xz bytes" "$(divide "$lzma" "$xz")" "-" "-" "-"
    ours=$(peer $package-lzma)
    theirs=$(peer $package-nsis-lzma-solid)
    row "  install cost, lzma, with the window" \
        "$(field "$ours" cost_ms) ms, $(per_byte "$(field "$ours" cost_ms)" "$bytes")" \
        "NSIS solid $(field "$theirs" cost_ms) ms, $(per_byte "$(field "$theirs" cost_ms)" "$bytes")" \
        "$(divide "$(field "$ours" cost_ms)" "$(field "$theirs" cost_ms)")" "-" "-" \
        "$(divide "$(field "$ours" best_cost_ms)" "$(field "$theirs" best_cost_ms)")"
done
row "compressed install of that payload" "install $(field "$COMPRESSED" deflated_ms) ms" \
    "inflate $(field "$COMPRESSED" inflate_ms) + stored $(field "$COMPRESSED" stored_ms) ms" \
    "$(field "$COMPRESSED" ratio) ($(field "$COMPRESSED" ratio_min)..$(field "$COMPRESSED" ratio_max))" "<= 1.3" \
    "$(verdict "$(field "$COMPRESSED" ratio)" 1.3 max)" "$(field "$COMPRESSED" ratio_best)"
STUB_NOW=$(wc -c <"$ROOT/build/win32/setup.exe")
NSIS_LZMA_STUB=$(wc -c </usr/share/nsis/Stubs/lzma-x86-ansi)
if [ -n "$BEFORE_SOURCE" ]; then
    STUB_OLD=$(wc -c <"$BEFORE_SOURCE/build/win32/setup.exe")
    STUB_GROWTH=$((STUB_NOW - STUB_OLD))
    row "32-bit setup.exe, now against $BEFORE_ID" "$STUB_NOW bytes" "$STUB_OLD bytes" \
        "$(awk -v b="$STUB_GROWTH" 'BEGIN { printf "%+.1f KiB", b / 1024 }')" "< before" \
        "$(verdict "$STUB_GROWTH" -1 max)" "-"
    NOW_DEFLATE=$(median %.1f <"$WORK/deflate-now.txt")
    OLD_DEFLATE=$(median %.1f <"$WORK/deflate-before.txt")
    OLD_SLOWEST=$(sort -n "$WORK/deflate-before.txt" | tail -1)
    row "  deflated install, now against $BEFORE_ID" "now $NOW_DEFLATE ms" "before $OLD_DEFLATE ms" \
        "$(divide "$NOW_DEFLATE" "$OLD_DEFLATE")" "<= before's slowest" "$(verdict "$NOW_DEFLATE" "$OLD_SLOWEST" max)" "-"
fi
NSIS_SOLID_STUB=$(wc -c </usr/share/nsis/Stubs/lzma_solid-x86-ansi)
row "32-bit setup.exe against NSIS's LZMA stubs" "$STUB_NOW bytes" \
    "x86 ANSI $NSIS_LZMA_STUB, solid $NSIS_SOLID_STUB" "$(divide "$STUB_NOW" "$NSIS_SOLID_STUB") of solid" \
    "<= solid's" "$(verdict "$STUB_NOW" "$NSIS_SOLID_STUB" max)" "-"
PEAK_DIFF=$((PEAK_1G - PEAK_1K))
row "peak working set, 1 GiB entry" "$(mib "$PEAK_1G" | tr -d +) MiB" "1 KiB entry: $(mib "$PEAK_1K" | tr -d +) MiB" \
    "$(mib "$PEAK_DIFF") MiB" "within 2 MiB" "$(verdict "${PEAK_DIFF#-}" 2097152 max)" "-"
PEAK_DIFF_512D=$((PEAK_512D - PEAK_1K))
row "  one deflated 512 MiB entry" "$(mib "$PEAK_512D" | tr -d +) MiB" "1 KiB entry: $(mib "$PEAK_1K" | tr -d +) MiB" \
    "$(mib "$PEAK_DIFF_512D") MiB" "within 4 MiB" "$(verdict "${PEAK_DIFF_512D#-}" 4194304 max)" "-"
PEAK_DIFF_LZMA=$((PEAK_LZMA - PEAK_1K))
row "  one LZMA 128 MiB entry, 16 MiB dictionary" "$(mib "$PEAK_LZMA" | tr -d +) MiB" \
    "1 KiB entry: $(mib "$PEAK_1K" | tr -d +) MiB" "$(mib "$PEAK_DIFF_LZMA") MiB" "within 20 MiB" \
    "$(verdict "${PEAK_DIFF_LZMA#-}" 20971520 max)" "-"
PEAK_DIFF_FAMILY=$((PEAK_FAMILY - PEAK_1K))
# The largest dictionary any stream of the family can name: the installer's bound, 16 MiB (the files are larger).
FAMILY_DICTIONARY=$((family_BYTES < 16777216 ? family_BYTES : 16777216))
FAMILY_BOUND=$((2 * FAMILY_DICTIONARY + 4194304))
row "  the plug-in family, lzma, whole" "$(mib "$PEAK_FAMILY" | tr -d +) MiB" \
    "1 KiB entry: $(mib "$PEAK_1K" | tr -d +) MiB" "$(mib "$PEAK_DIFF_FAMILY") MiB" \
    "within $(mib "$FAMILY_BOUND" | tr -d +) MiB" "$(verdict "${PEAK_DIFF_FAMILY#-}" "$FAMILY_BOUND" max)" "-"
HUGE_OK=$([ "$(field "$HUGE" verdict)" = 1 ] && [ "$(field "$HUGE" same)" = 1 ] && echo met || echo MISSED)
row "one 1.5 GiB entry" "installed in $(field "$HUGE" install_ms) ms" "-" \
    "bytes equal: $(field "$HUGE" same)" "byte for byte" "$HUGE_OK" "-"
row "start-up to the visible dialog" \
    "setup.exe $(field "$STARTUP" installer_ms) ms" "minimal dialog $(field "$STARTUP" minimal_ms) ms" \
    "$(field "$STARTUP" ratio) ($(field "$STARTUP" ratio_min)..$(field "$STARTUP" ratio_max))" "<= 1.15" \
    "$(verdict "$(field "$STARTUP" ratio)" 1.15 max)" "$(field "$STARTUP" ratio_best)"
echo
echo "Throughput ratios are CopyFileA time / install time (1.0: the install is as fast as the plain copy)."
echo "The compressed install's ratio is its time / (zlib's inflate of its streams in memory + the stored install)."
echo "Peak working set is PeakWorkingSetSize after the install (Wine reports no peak for private bytes)."
echo "Processor time is user + kernel time (GetProcessTimes) of the install, the mean of the rounds."
echo "A 24 MiB entry: ExtractEntry ${EXTRACT_US} us against CopyFileA ${COPY_US} us; its CRC-32 alone costs" \
    "24 x ${CRC_US} us."
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
