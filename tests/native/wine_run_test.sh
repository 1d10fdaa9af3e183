#!/bin/sh
# scripts/wine-run starts a program once more only where Wine did not start it, and says so: a test program that
# ran (it made its start mark) and failed is never run again, nor is a program that makes no mark.
#   usage: wine_run_test.sh WINE_RUN
set -eu
[ $# -eq 1 ] || { echo "usage: $0 WINE_RUN" >&2; exit 2; }
wine_run=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/pexolan-wine-run.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

# Wine's stand-in: each start does the next step of the case's plan. "unstarted" ends failed and silent before the
# program's first instruction, as a start that Wine fails does; "ran N" makes the start mark, as a test program does
# before main, and ends with N, silent.
cat >loader <<'LOADER'
#!/bin/sh
starts=$(($(cat "$PX_CASE/starts") + 1))
echo $starts >"$PX_CASE/starts"
step=$(sed -n "${starts}p" "$PX_CASE/plan")
case $step in
    unstarted) exit 1 ;;
    ran*) : >"$(printf '%s' "${PX_WINE_RUN_STARTED#Z:}" | tr '\\' /)"; exit "${step#ran }" ;;
esac
echo "no step $starts in the plan" >&2
exit 99
LOADER
chmod +x loader
# A test program names the variable of its mark among its bytes; any other program does not.
printf 'MZ...PX_WINE_RUN_STARTED...' >marking.exe
printf 'MZ...' >plain.exe

# program | its plan, one step per start (, between) | starts | exit status | whether wine-run says it starts again
while IFS='|' read -r program plan starts status again; do
    case_dir=$work/case.$program.$(printf '%s' "$plan" | tr ' ,' '_-')
    mkdir "$case_dir"
    echo 0 >"$case_dir/starts"
    printf '%s\n' "$plan" | tr ',' '\n' >"$case_dir/plan"
    got_status=0
    PX_CASE=$case_dir PX_WINE_LOADER=$work/loader "$wine_run" "$work/$program" >"$case_dir/out" 2>"$case_dir/err" ||
        got_status=$?
    what="$program, $plan"
    [ "$(cat "$case_dir/starts")" = "$starts" ] || fail "$what: started $(cat "$case_dir/starts") times, not $starts"
    [ "$got_status" = "$status" ] || fail "$what: exit status $got_status, not $status"
    said=no
    grep -q "Wine did not start .*: starting it once more" "$case_dir/err" && said=yes
    [ "$said" = "$again" ] || { cat "$case_dir/err" >&2; fail "$what: says it starts again: $said, not $again"; }
done <<'CASES'
marking.exe|unstarted,ran 0|2|0|yes
marking.exe|unstarted,unstarted|2|1|yes
marking.exe|ran 1|1|1|no
marking.exe|ran 0|1|0|no
plain.exe|unstarted,ran 0|1|1|no
CASES

[ $failures = 0 ] || exit 1
echo "wine-run: only starts that Wine failed were made again"
