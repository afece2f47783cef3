# What the test scripts share; sourced, not run. The
# including script sets `name`, which begins its messages.

# setup_error WHY: the conditions could not be set up, which says nothing
# about the program.
setup_error() {
    printf '%s: set-up error, not a fault of the program: %s\n' "$name" "$1" >&2
    exit 2
}

# fail WHAT: a fault of the program; the script goes on, to exit with
# $failed at its end.
failed=0
fail() {
    printf '%s: %s\n' "$name" "$1" >&2
    failed=1
}

# cannot_run WHY: the case cannot be had here; CTest reports it skipped.
cannot_run() {
    echo "skipped: $1"
    exit 77
}

# need_terminal: the terminal cases make their terminal with python3, which
# PYTHON3 names (empty where the build found none); sets python to it.
need_terminal() {
    python=${PYTHON3-python3}
    if [ -z "$python" ] || ! command -v "$python" >/dev/null; then
        cannot_run "python3 is not installed (Debian: python3); it makes the terminal"
    fi
}
