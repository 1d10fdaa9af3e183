# Sourced by test-win32.sh and try-setup.sh: a Debian chroot with 32-bit Wine run through qemu-user, in which the
# shipped 32-bit setup.exe runs. The chroot and its Wine prefix are made once and kept outside the clone, in
# PX_WIN32_CACHE (/var/cache/pexolan-win32 by default); one run at a time uses them. The caller is root, sets
# PX_LOG_NAME for its messages and calls win32_chroot_start; every exit then undoes what the run set up.
# PX_CHROOT_DISPLAY set (an X display of the host, with PX_CHROOT_XAUTHORITY) takes the place of a virtual display.
SUITE=bookworm
# What the chroot holds besides the base system: Wine with its own fonts (fonts-wine, only recommended, holds Marlett,
# which draws the title bar's buttons), a display, and the signing tools that tests/e2e/signed_setup_test.sh runs.
# Without wine32-preloader, Wine's 32-bit loader reserves its address space by probing it with MAP_FIXED_NOREPLACE,
# which this qemu-user does not honour: every probe fails, the search goes down to 64 KiB steps (about 66,000 mmap
# calls) and each 32-bit start takes a minute instead of a second.
PACKAGES="wine wine32:i386 wine32-preloader:i386 wine64 fonts-wine xvfb xauth osslsigncode openssl"
# Inside the chroot.
PREFIX=/var/lib/pexolan-prefix
WINE64=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver64
QEMU=/usr/bin/qemu-i386-static
BINFMT=/proc/sys/fs/binfmt_misc
# The longest another run may hold the chroot before this one gives up: a whole end-to-end run with some to spare.
LOCK_LIMIT_S=3600

log() { echo "$PX_LOG_NAME: $*"; }
now() { date +%s; }

# --- every exit undoes what the run set up --------------------------------------------------------------------------
MOUNTED=""       # mount points made by this run, the last made first
MOUNTED_ROOTS="" # the chroots they belong to
SESSION=""       # the chroot whose Wine this run started
XVFB_PID=""
RUN_DIR=""
RUN_IN_LIMIT=""
WAITED_PID=""    # the long step in progress

# Processes whose root is the chroot at $1: this run's (the lock keeps other runs out).
chroot_pids() {
    for p in /proc/[0-9]*; do
        [ "$(readlink "$p/root" 2>/dev/null)" = "$1" ] && echo "${p#/proc/}"
    done
    return 0
}

unmount_all() {
    for m in $MOUNTED; do
        # A lazy unmount detaches at once even while something still holds the mount, so nothing below the chroot
        # reaches the host's /dev afterwards.
        umount "$m" 2>/dev/null || umount -l "$m" || echo "$PX_LOG_NAME: cannot unmount $m" >&2
    done
    MOUNTED=""
    MOUNTED_ROOTS=""
}

cleanup() {
    status=$?
    set +e
    [ -z "$WAITED_PID" ] || { kill "$WAITED_PID" 2>/dev/null; wait "$WAITED_PID" 2>/dev/null; }
    if [ -n "$SESSION" ]; then
        run_in "$SESSION" "$WINESERVER" -k >/dev/null 2>&1
        run_in "$SESSION" "$WINESERVER" -w >/dev/null 2>&1
    fi
    [ -z "$XVFB_PID" ] || kill "$XVFB_PID" 2>/dev/null
    for root in $MOUNTED_ROOTS; do
        for _ in 1 2 3 4 5 6 7 8 9 10; do
            [ -n "$(chroot_pids "$root")" ] || break
            sleep 0.2
        done
        for pid in $(chroot_pids "$root"); do kill -9 "$pid" 2>/dev/null; done
    done
    unmount_all
    [ -z "$RUN_DIR" ] || rm -rf --one-file-system "$RUN_DIR"
    [ -z "$XAUTHORITY_INSIDE" ] || rm -f "$CHROOT$XAUTHORITY_INSIDE"
    exit "$status"
}

# Runs a long step in the background and waits for it, at most LIMIT seconds: the shell acts on a signal only between
# commands, and a wait is one it interrupts, so a stopped run cleans up at once rather than after the step. A step
# that outlasts its limit is ended, and the run says which it gave up on.
wait_for() { # LIMIT WHAT command...
    waited_limit=$1
    waited_what=$2
    shift 2
    case $1 in
        run_in) (RUN_IN_LIMIT=$waited_limit && "$@") & ;;
        *) timeout -k 10 "$waited_limit" "$@" & ;;
    esac
    WAITED_PID=$!
    waited_status=0
    wait "$WAITED_PID" || waited_status=$?
    WAITED_PID=""
    [ "$waited_status" -ne 124 ] || echo "$PX_LOG_NAME: gave up on $waited_what after $waited_limit s" >&2
    return "$waited_status"
}

# proc and the host's /dev for the chroot at $1, only while this run lasts.
mount_into() {
    MOUNTED_ROOTS="$1 $MOUNTED_ROOTS"
    mount -t proc proc "$1/proc"
    MOUNTED="$1/proc $MOUNTED"
    mount --bind /dev "$1/dev"
    MOUNTED="$1/dev $MOUNTED"
}

# Removes a tree of the cache, but never one with anything mounted below it: a bound /dev would go with it.
remove_tree() {
    [ -e "$1" ] || return 0
    if awk -v dir="$1/" 'index($2 "/", dir) == 1 { found = 1 } END { exit !found }' /proc/mounts; then
        echo "$PX_LOG_NAME: $1 still has mounts below it; not removing it" >&2
        return 1
    fi
    rm -rf --one-file-system "$1"
}

# Runs a command in the chroot at $1 with a clean environment of its own, within RUN_IN_LIMIT seconds when that is set
# (wait_for sets it).
run_in() {
    dir=$1
    shift
    ${RUN_IN_LIMIT:+timeout -k 10 $RUN_IN_LIMIT} chroot "$dir" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
        ${http_proxy:+http_proxy=$http_proxy} ${CHROOT_DISPLAY:+DISPLAY=$CHROOT_DISPLAY} \
        ${XAUTHORITY_INSIDE:+XAUTHORITY=$XAUTHORITY_INSIDE} \
        WINEPREFIX=${PREFIX_INSIDE:-$PREFIX} WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" "$@" 9>&-
}

# --- qemu-i386 in binfmt_misc ---------------------------------------------------------------------------------------
# Debian registers no i386 entry on amd64, where the kernel would normally run such code itself. F opens the
# interpreter now, so that it works inside the chroot, which has no qemu of its own.
I386_MAGIC='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
I386_MASK='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
register_qemu_i386() {
    [ -e "$BINFMT/register" ] || mount -t binfmt_misc binfmt_misc "$BINFMT"
    entry=$BINFMT/qemu-i386
    if [ -e "$entry" ]; then
        if grep -qx enabled "$entry" && grep -qx "interpreter $QEMU" "$entry" && grep -q '^flags:.*F' "$entry"; then
            return 0
        fi
        echo -1 >"$entry"
    fi
    printf ':qemu-i386:M::%s:%s:%s:F\n' "$I386_MAGIC" "$I386_MASK" "$QEMU" >"$BINFMT/register"
    log "registered $QEMU for i386 programs"
}

# --- the chroot -----------------------------------------------------------------------------------------------------
# The Debian mirror that the host's apt uses for its own release, read at run time.
host_mirror() {
    . /etc/os-release
    {
        for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
            [ -f "$f" ] || continue
            awk -v suite="$VERSION_CODENAME" '{ sub(/\[[^]]*\]/, ""); $0 = $0 }
                $1 == "deb" && $3 == suite { print $2 }' "$f"
        done
        for f in /etc/apt/sources.list.d/*.sources; do
            [ -f "$f" ] || continue
            awk -v suite="$VERSION_CODENAME" 'BEGIN { RS = "" }
                { types = uris = suites = ""; enabled = 1
                  n = split($0, line, "\n")
                  for (i = 1; i <= n; i++) {
                      if (line[i] ~ /^Types:/) types = " " line[i] " "
                      else if (line[i] ~ /^URIs:/) uris = line[i]
                      else if (line[i] ~ /^Suites:/) suites = " " line[i] " "
                      else if (line[i] ~ /^Enabled:[ \t]*no/) enabled = 0
                  }
                  if (enabled && types ~ /[ \t]deb[ \t]/ && suites ~ "[ \t]" suite "[ \t]") {
                      split(uris, uri, /[ \t]+/); print uri[2] } }' "$f"
        done
    } | head -n 1
}

# apt's proxy, when the host's apt uses one, serves debootstrap and the chroot's apt as well.
use_host_proxy() {
    eval "$(apt-config shell http_proxy Acquire::http::Proxy)"
    [ -z "$http_proxy" ] || export http_proxy
}

make_chroot() {
    mirror=$(host_mirror)
    if [ -z "$mirror" ]; then
        echo "$PX_LOG_NAME: the host's apt sources name no Debian mirror for its own release" >&2
        exit 1
    fi
    use_host_proxy
    new=$CACHE/$SUITE.new
    remove_tree "$new"
    log "making the $SUITE chroot from $mirror"
    wait_for 1200 "debootstrap's base system" debootstrap --variant=minbase "$SUITE" "$new" "$mirror" >"$CACHE/debootstrap.log" 2>&1 || {
        tail -n 20 "$CACHE/debootstrap.log" >&2
        exit 1
    }
    echo "APT::Install-Recommends \"false\";" >"$new/etc/apt/apt.conf.d/90pexolan-no-recommends"
    mv "$new" "$CHROOT"
}

# Installs into the mounted chroot whatever PACKAGES names and it lacks.
complete_chroot() {
    missing=""
    for p in $PACKAGES; do
        run_in "$CHROOT" dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q "install ok installed" ||
            missing="$missing $p"
    done
    [ -n "$missing" ] || return 0
    log "installing into the chroot:$missing"
    use_host_proxy
    run_in "$CHROOT" dpkg --add-architecture i386
    {
        wait_for 600 "the chroot's apt-get update" run_in "$CHROOT" apt-get update &&
            wait_for 1800 "the chroot's apt-get install" run_in "$CHROOT" env DEBIAN_FRONTEND=noninteractive \
                apt-get install -y $missing &&
            run_in "$CHROOT" apt-get clean
    } >"$CACHE/apt.log" 2>&1 || {
        tail -n 20 "$CACHE/apt.log" >&2
        exit 1
    }
}

# An X display for the chroot. Its /tmp is its own, but X servers also listen on abstract sockets, which are shared
# with the host: a number is free only when neither place knows it. The numbers start above those that the host's
# test runs take (scripts/wine-env.sh), so that one starting meanwhile does not pick the same.
start_xvfb() {
    # No X server of the chroot runs now (the lock keeps other runs out): what a killed one left is stale.
    rm -f "$CHROOT"/tmp/.X*-lock "$CHROOT"/tmp/.X11-unix/X*
    for n in $(seq 150 250); do
        if [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || [ -e "$CHROOT/tmp/.X$n-lock" ] ||
            grep -q "@/tmp/.X11-unix/X$n\$" /proc/net/unix; then
            continue
        fi
        run_in "$CHROOT" Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
        starter=$!
        for _ in $(seq 100); do
            if [ -S "$CHROOT/tmp/.X11-unix/X$n" ] && [ -s "$CHROOT/tmp/.X$n-lock" ]; then
                # The server's own process id, from its lock file ($starter is the shell that waits for it).
                XVFB_PID=$(tr -d ' \n' <"$CHROOT/tmp/.X$n-lock")
                CHROOT_DISPLAY=:$n
                return 0
            fi
            kill -0 "$starter" 2>/dev/null || break
            sleep 0.1
        done
        # Taken after all: try the next number.
        wait "$starter" 2>/dev/null || true
    done
    echo "$PX_LOG_NAME: no free X display number" >&2
    exit 1
}


# --- making it ready ------------------------------------------------------------------------------------------------
# Takes the lock and makes the base system when the cache lacks it: debootstrap alone, nothing emulated yet. Sets CHROOT.
win32_chroot_base() {
    CACHE=${PX_WIN32_CACHE:-/var/cache/pexolan-win32}
    mkdir -p "$CACHE"
    # The real path: the chroot's processes are recognised by it.
    CACHE=$(cd "$CACHE" && pwd -P)
    CHROOT=$CACHE/$SUITE
    trap cleanup EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM HUP
    # One run at a time per cache: two runs would mount and unmount the same chroot under each other.
    exec 9>"$CACHE/lock"
    if ! flock -n 9; then
        log "waiting for another run that uses $CACHE (test-win32.sh or try-setup.sh) to end"
        flock -w "$LOCK_LIMIT_S" 9 || {
            echo "$PX_LOG_NAME: gave up waiting for the lock of $CACHE after $LOCK_LIMIT_S s: another run holds it" >&2
            exit 1
        }
    fi
    if [ ! -d "$CHROOT" ]; then
        t=$(now)
        make_chroot
        log "base system made in $(($(now) - t)) s"
    fi
}

# Makes what the cache lacks, mounts proc and /dev, starts a display (unless PX_CHROOT_DISPLAY names the host's) and a
# wineserver. The 32-bit packages' own scripts already run 32-bit code: qemu is registered first.
win32_chroot_start() {
    win32_chroot_base
    register_qemu_i386

    # A run that was killed outright left its mounts behind: with the lock held, nothing uses them.
    for m in "$CHROOT/dev" "$CHROOT/proc"; do
        if awk -v m="$m" '$2 == m { found = 1 } END { exit !found }' /proc/mounts; then umount "$m" || umount -l "$m"; fi
    done
    mount_into "$CHROOT"
    t=$(now)
    complete_chroot
    log "chroot ready in $(($(now) - t)) s"
    if [ -n "$PX_CHROOT_DISPLAY" ]; then
        # The host's server is reached through its abstract socket; its cookie is copied in for the clients.
        CHROOT_DISPLAY=$PX_CHROOT_DISPLAY
        if [ -f "$PX_CHROOT_XAUTHORITY" ]; then
            XAUTHORITY_INSIDE=/tmp/pexolan-xauthority
            cp "$PX_CHROOT_XAUTHORITY" "$CHROOT$XAUTHORITY_INSIDE"
        fi
    else
        start_xvfb
    fi
    SESSION=$CHROOT

    if [ ! -e "$CHROOT$PREFIX/.complete" ]; then
        t=$(now)
        log "making the Wine prefix"
        remove_tree "$CHROOT$PREFIX"
        wait_for 600 "wineboot making the prefix" run_in "$CHROOT" "$WINE64" wineboot -u >"$CACHE/wineboot.log" 2>&1 || {
            tail -n 20 "$CACHE/wineboot.log" >&2
            exit 1
        }
        # Straight after wineboot a persistent server would exit at once: let this one end first.
        wait_for 120 "the end of wineboot's Wine server" run_in "$CHROOT" "$WINESERVER" -w
        touch "$CHROOT$PREFIX/.complete"
        log "prefix made in $(($(now) - t)) s"
    fi
    # Wine's 64-bit loader, which starts every run here, does not look in Wine's own font folder: a prefix without
    # their copies draws the title bar's buttons as letters.
    cp -n "$CHROOT"/usr/share/wine/fonts/*.ttf "$CHROOT$PREFIX/drive_c/windows/Fonts/"
    run_in "$CHROOT" "$WINESERVER" -p >/dev/null 2>&1
    # No window manager runs on the chroot's own display either (wine_windows_unmanaged in wine-env.sh says why).
    [ -n "$PX_CHROOT_DISPLAY" ] ||
        run_in "$CHROOT" "$WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
}

# Starts the calling script again as root, through sudo where it is there (as setup.sh does for its installs, so
# that CI run by a user still gets this far). Arguments: the script's path and its arguments.
win32_chroot_as_root() {
    [ "$(id -u)" -ne 0 ] || return 0
    if command -v sudo >/dev/null 2>&1; then exec sudo -E sh "$@"; fi
    echo "$PX_LOG_NAME needs root (debootstrap, binfmt_misc, mount, chroot): run it as root or with sudo" >&2
    exit 1
}
