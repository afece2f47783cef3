# shellcheck shell=bash
# SPDX-License-Identifier: MIT
#
# What every test script shares; sourced, not run. The script sets `name`,
# which begins its messages. Every script ends with one of these statuses,
# those of automake's test protocol; tests/CMakeLists.txt tells CTest the
# skip:
#
#   0   passed
#   1   failed: a fault of the program (fail, then finish)
#   77  skipped: a tool that the case needs is missing here, or a right
#       (root, ptrace), and the message names it (skip, need). With CI
#       set, where every tool is installed, it fails instead, unless
#       TOLVA_HELLO_MAY_LACK names that tool or its Debian package: a run
#       on a system that is known to lack it (Debian 11 has no rpmlint
#       that reads the project's settings) says so.
#   99  hard error: the harness could not set up the case, which says
#       nothing about the program (setup_error), or the script was called
#       wrongly (usage)

failed=0
name=${name-tests}
# The CMake and CPack of the build whose suite runs (tests/CMakeLists.txt
# names them), not whichever are first on PATH; by hand, PATH's.
# shellcheck disable=SC2034
{
    cmake=${CMAKE_COMMAND:-cmake}
    cpack=${CPACK_COMMAND:-cpack}
}

# fail WHAT: a fault of the program; the script goes on, to end with
# finish.
fail() {
    printf '%s: %s\n' "$name" "$1" >&2
    failed=1
}

# finish: the script's end, 0 or 1.
finish() {
    exit "$failed"
}

# setup_error WHY [LOG]: the conditions could not be set up; the last lines
# of LOG, where given, show why.
setup_error() {
    printf '%s: set-up error, not a fault of the program: %s\n' "$name" "$1" >&2
    [ -n "${2-}" ] && [ -f "$2" ] && tail -n 30 "$2" >&2
    exit 99
}

# usage LINE...: the script was called wrongly; LINEs say how to call it.
usage() {
    printf 'usage: %s\n' "$1" >&2
    shift
    [ $# -gt 0 ] && printf '       %s\n' "$@" >&2
    exit 99
}

# skip WHY [WHAT...]: the case needs what is missing here: WHATs, the
# commands or Debian packages that WHY names.
skip() {
    local why=$1 what
    shift
    for what in "$@"; do
        if [[ " ${TOLVA_HELLO_MAY_LACK-} " == *" $what "* ]]; then
            printf '%s: skipped: %s, which this system is known to lack (TOLVA_HELLO_MAY_LACK)\n' \
                "$name" "$why"
            exit 77
        fi
    done
    set -- "$why"
    if [ -n "${CI-}" ]; then
        printf '%s: %s; CI has every tool, so this fails\n' "$name" "$1" >&2
        exit 1
    fi
    printf '%s: skipped: %s\n' "$name" "$1"
    exit 77
}

# need COMMAND PACKAGE: skips unless COMMAND is installed; PACKAGE is
# Debian's that has it.
need() {
    command -v "$1" >/dev/null || skip "$1 is not installed (Debian: $2)" "$1" "$2"
}

# as_namespace_root: sets the array as_root to the words that run a
# command as the root of a user namespace of its own (unshare -r), where a
# user who is not root may call chroot(2); empty for root, and where this
# kernel lets no user make one.
# shellcheck disable=SC2034 # as_root is for the scripts that source this
as_namespace_root() {
    as_root=()
    if [ "$(id -u)" -ne 0 ] && unshare -r true 2>/dev/null; then
        as_root=(unshare -r)
    fi
}

# need_terminal: the terminal cases make their terminal with python3; sets
# python to it.
need_terminal() {
    python=${PYTHON3:-python3}
    need "$python" python3
}

# scratch: a folder of the script's own in $tmp, removed when it ends,
# read-only parts and all.
scratch() {
    tmp=$(mktemp -d "${TMPDIR:-/tmp}/tolva-hello-test.XXXXXX") ||
        setup_error "cannot make a temporary folder"
    trap 'chmod -R u+w "$tmp" 2>/dev/null; rm -rf "$tmp"' EXIT
}

# same_bytes WANT GOT WHAT: GOT must hold exactly the bytes of WANT;
# otherwise both are shown.
same_bytes() {
    cmp -s "$1" "$2" && return 0
    fail "$3"
    echo "want:" >&2
    od -An -c "$1" >&2
    echo "got:" >&2
    od -An -c "$2" | head -n 20 >&2
    return 1
}
