# Sourced by demo.sh and try-setup.sh: runs one setup file the way a user gets it, in a Wine prefix of the caller's
# (a viewer registered there, so that its folder is proposed), either on a display for use by hand or pressed by the
# demonstration driver, which prints the verdict and the exit code; then the installed tree and a picture. The
# caller defines px_wine, which runs a Windows program in that prefix, and px_winpath, which turns a path of this
# machine into the one the program sees.

# Registers a viewer installed in the folder $1 (a path of this machine) as the viewer's own setup does: the
# installer proposes the folder of the program in this open command.
setup_drive_register_viewer() {
    px_wine reg.exe add 'HKLM\SOFTWARE\Classes\Pexolan\shell\open\command' /ve /d \
        "\"$(px_winpath "$1")\\Pexolan.exe\" \"%1\"" /f >/dev/null 2>&1
}

# Wine reads the display scale (pixels per inch: 96 is 100 %, 144 is 150 %) as each program starts.
setup_drive_set_dpi() {
    px_wine reg.exe add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
}

# Runs the driver ($1) on setup file $2 in a virtual desktop sized for display scale $3, pressing Install; the
# driver's report goes to $4, and its picture of the dialog to $5 (a BMP). $6, when given, holds the setup file's
# arguments, as one text. The desktop grows with the scale, up to the virtual display's size. Returns the driver's
# status: 0 when the verdict is "Installation successfull!", or for a run without a window, when its exit code is 0.
setup_drive_install() {
    width=$((640 * $3 / 96 < 1024 ? 640 * $3 / 96 : 1024))
    height=$((400 * $3 / 96 < 720 ? 400 * $3 / 96 : 720))
    drive_status=0
    drive_report=$4
    set -- "$(px_winpath "$1")" "$(px_winpath "$2")" "$(px_winpath "$5")" ${6+"$6"}
    px_wine explorer.exe /desktop=Pexolan,${width}x$height "$@" >"$drive_report.crlf" 2>&1 || drive_status=$?
    # The Windows run-time library ends its lines with CR LF.
    tr -d '\r' <"$drive_report.crlf" >"$drive_report" && rm -f "$drive_report.crlf"
    cat "$drive_report"
    return $drive_status
}

# Lists the files below $1 with their sizes, as the installer left them.
setup_drive_print_tree() {
    (cd "$1" && find . -type f | sort | while read -r f; do printf '%10s  %s\n' "$(stat -c %s "$f")" "$f"; done)
}
