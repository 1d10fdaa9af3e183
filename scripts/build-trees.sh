# Sourced by the scripts that run what the build trees hold: build_tree makes a tree ready for them.
# In CI (.ci/run) every tree has been configured and built before, other steps build beside the script, and
# PX_CI_PREPARED says so: build_tree then leaves the preset's own tree as it is. Otherwise it installs what the
# machine lacks (once per script), configures the tree and builds the targets named.

BUILD_TREES_SET_UP=""

build_tree() { # PRESET [-B FOLDER] [TARGET...]: the preset's default targets when none is named
    build_preset=$1
    shift
    build_folder=""
    if [ "${1:-}" = -B ]; then
        build_folder=$2
        shift 2
    fi
    # A folder of the caller's own (a coverage build, say) is never one that CI has built.
    [ -z "$PX_CI_PREPARED" ] || [ -n "$build_folder" ] || return 0
    if [ -z "$BUILD_TREES_SET_UP" ]; then
        ./scripts/setup.sh || return 1
        BUILD_TREES_SET_UP=1
    fi
    [ $# -eq 0 ] || set -- --target "$@"
    if [ -n "$build_folder" ]; then
        cmake --preset "$build_preset" -B "$build_folder" >/dev/null && cmake --build "$build_folder" -j2 "$@"
    else
        cmake --preset "$build_preset" >/dev/null && cmake --build --preset "$build_preset" -j2 "$@"
    fi
}
