# shellcheck shell=sh
# SPDX-License-Identifier: MIT
#
# What every test script shares; sourced, not run, by scripts in POSIX sh
# with POSIX options alone (any sh: dash, BusyBox's ash, macOS's bash 3.2),
# and by the few that are bash's. The script sets `name`,
# which begins its messages. Every script ends with one of the statuses
# of doc/testing.md ("Exit statuses"), which these functions give: fail
# and finish 1, skip and need 77 (under CI, 1 unless TOLVA_HELLO_MAY_LACK
# names the tool), setup_error and usage 99.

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
# of LOG, where given, show why. A fault found before it still fails.
setup_error() {
    printf '%s: set-up error, not a fault of the program: %s\n' "$name" "$1" >&2
    [ -n "${2-}" ] && [ -f "$2" ] && tail -n 30 "$2" >&2
    [ "$failed" -eq 0 ] || exit 1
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
    skip_why=$1
    shift
    for skip_what in "$@"; do
        case " ${TOLVA_HELLO_MAY_LACK-} " in
            *" $skip_what "*)
                printf '%s: skipped: %s, which this system is known to lack (TOLVA_HELLO_MAY_LACK)\n' \
                    "$name" "$skip_why"
                exit 77
                ;;
        esac
    done
    set -- "$skip_why"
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

# as_namespace_root: sets as_root to the words that run a command as the
# root of a user namespace of its own (unshare -r), where a user who is not
# root may call chroot(2), to be used unquoted; empty for root, and where
# this kernel lets no user make one.
# shellcheck disable=SC2034 # as_root is for the scripts that source this
as_namespace_root() {
    as_root=''
    if [ "$(id -u)" -ne 0 ] && unshare -r true 2>/dev/null; then
        as_root='unshare -r'
    fi
}

# run_py ARG...: the suite's runner (tests/run.py), with the Python that
# the build found.
run_py() {
    "${PYTHON3:-python3}" "${here:-$(dirname "$0")}/run.py" "$@"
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

# need_gnu_xargs WHO: skips unless PATH's xargs takes GNU findutils'
# --null and -d, which WHO's own scripts give it (rpmbuild's, lintian's).
need_gnu_xargs() {
    if ! xargs --null true </dev/null 2>/dev/null ||
        ! printf 'x\n' | xargs -d '\n' true 2>/dev/null; then
        skip "$1 runs PATH's xargs with --null and -d, which it lacks (GNU findutils has them; Debian: findutils)" \
            findutils
    fi
}

# gnu_tar_first: makes gnu a folder whose one command, tar, is GNU tar,
# PATH's where it is GNU's, else where a system keeps it (PATH may put
# BusyBox's or a BSD's first), for the tools that call PATH's tar with
# GNU's options (dpkg-deb); skips where there is none. Call after scratch.
gnu_tar_first() {
    gnu=$tmp/gnu
    for gnu_tar in "$(command -v gtar)" "$(command -v tar)" /usr/bin/tar /bin/tar; do
        [ -n "$gnu_tar" ] && [ -x "$gnu_tar" ] || continue
        if "$gnu_tar" --version 2>/dev/null | grep -q 'GNU tar'; then
            mkdir -p "$gnu" && ln -s "$gnu_tar" "$gnu/tar" || setup_error "cannot make $gnu"
            return 0
        fi
    done
    skip "dpkg-deb unpacks with tar's GNU options, and there is no GNU tar here (Debian: tar)" tar
}

# need_generator GENERATOR: skips unless the tools that CPack's GENERATOR
# (DEB, RPM, ZIP) needs to make a package are here, named as package.*
# and reproducible.* name them; for RPM, sets rpm_tool to RPM's rpm.
need_generator() {
    case $1 in
        DEB)
            need dpkg-shlibdeps dpkg-dev
            need dpkg-deb dpkg
            # Debian's dpkg, which CPack and dpkg-shlibdeps ask for the
            # architecture: not BusyBox's, which PATH may put first.
            dpkg --print-architecture >/dev/null 2>&1 &&
                dpkg-deb --version 2>/dev/null | grep -q "Debian .dpkg-deb." ||
                skip "PATH's dpkg and dpkg-deb are not Debian's, whose options CPack and dpkg-shlibdeps give them (Debian: dpkg)" dpkg
            # What the .deb's Installed-Size is mended with, which says
            # what it lacks.
            if ! generator_probe=$("$cmake" -DTOLVA_HELLO_PROBE=ON \
                -P "${here:-$(dirname "$0")}/../cmake/deb-installed-size.cmake" 2>&1); then
                generator_why=$(printf '%s\n' "$generator_probe" | sed -n 's/^ *deb-installed-size: //p')
                [ -n "$generator_why" ] ||
                    setup_error "cmake/deb-installed-size.cmake cannot say what it needs: $generator_probe"
                skip "$generator_why" tar binutils
            fi
            ;;
        RPM)
            need rpmbuild rpm
            # RPM's rpm, which reads the package: the one beside rpmbuild
            # where PATH's is another (BusyBox's).
            rpm_tool=''
            for generator_rpm in "$(dirname "$(command -v rpmbuild)")/rpm" "$(command -v rpm)"; do
                if [ -x "$generator_rpm" ] &&
                    "$generator_rpm" --version 2>/dev/null | grep -q '^RPM version'; then
                    rpm_tool=$generator_rpm
                    break
                fi
            done
            [ -n "$rpm_tool" ] || skip "there is no RPM's rpm here (Debian: rpm), to read the package" rpm
            need_gnu_xargs rpmbuild
            # The package is made in the script's scratch folder, under
            # TMPDIR, and CPack makes no .rpm in a folder whose path has a
            # space in it (rpmbuild's limit, it says).
            case ${TMPDIR:-/tmp} in
                *' '*) skip "CPack makes no .rpm in a folder whose path has a space in it, as TMPDIR's has ('$TMPDIR')" ;;
            esac
            ;;
        ZIP) ;;
        *) setup_error "no CPack generator named '$1' is known here" ;;
    esac
}

# own_home_and_tmp: HOME and TMPDIR in the script's scratch folder, for
# the tools that keep files there (rpm's database, lintian's and rpmbuild's
# scratch files); rpmbuild's own scratch folder, _tmppath, is /var/tmp
# whatever TMPDIR says, and is set to it.
own_home_and_tmp() {
    HOME=$tmp/home TMPDIR=$tmp/tmp
    export HOME TMPDIR
    mkdir "$HOME" "$TMPDIR" || setup_error "cannot make a HOME and a TMPDIR"
    printf '%%_tmppath %s\n' "$TMPDIR" >"$HOME/.rpmmacros" ||
        setup_error "cannot write rpm's settings"
}

# by_version: the lines of version numbers (2.17, 2.34, 2.2.5) sorted
# from the lowest.
by_version() {
    sort -t. -k1,1n -k2,2n -k3,3n -k4,4n
}
