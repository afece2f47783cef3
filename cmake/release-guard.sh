#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Runs the work of a release (cmake/release.cmake, given a work folder) so
# that nothing of a run that fails or is stopped looks like a release, and
# no work folder is left behind:
#
#   release-guard.sh ROOT CMAKE SCRIPT
#
# cmake/release.cmake starts it; it is not meant to be run by hand. While
# it runs it holds ROOT/build/release.lock, so that a second release in the
# same tree stops at once. It makes the work folder under TMPDIR and writes
# its path to ROOT/build/release.work first, so that the next run removes
# what a run killed outright left. The work runs in a session of its own.
# On SIGINT, SIGTERM or SIGHUP (the cmake that started it passes its own
# end on as SIGTERM), it ends every process of the work, then removes the
# work folder and the half-made release in ROOT/build/release.new, which
# leaves the last complete release, or none, in ROOT/build/release.
set -u
if [ $# -ne 3 ]; then
    echo "usage: release-guard.sh ROOT CMAKE SCRIPT" >&2
    exit 2
fi
root=$1 cmake=$2 script=$3
build=$root/build
out=$build/release lock=$build/release.lock record=$build/release.work

say() { printf 'release: %s\n' "$*" >&2; }

exec 9>>"$lock" || { say "cannot open $lock"; exit 1; }
if ! flock -n 9; then
    say "another release is running in $root (it holds $lock); none was started"
    exit 1
fi

# clean: removes the work folder that the record names, the half-made
# release, and the record; puts back the last release where a run ended
# while swapping it for the new one.
clean() {
    local work=''
    [ -f "$record" ] && work=$(cat "$record")
    case $work in
        */tolva-hello-release.??????)
            if [ -d "$work" ]; then
                chmod -R u+w "$work" 2>/dev/null
                rm -rf "$work" 2>/dev/null ||
                    { command -v buildah >/dev/null && buildah unshare rm -rf "$work"; }
                [ -e "$work" ] && say "could not remove $work"
            fi
            ;;
    esac
    rm -rf "$build/release.new"
    if [ -d "$build/release.old" ]; then
        if [ -d "$out" ]; then
            rm -rf "$build/release.old"
        else
            mv "$build/release.old" "$out"
        fi
    fi
    rm -f "$record"
}

# stop SIGNAL NUMBER: ends the work and everything it started, cleans up,
# and exits as the signal would have ended this script.
stop() {
    # The cmake that shows what is said may be gone: a write that fails
    # must not end the clean-up.
    trap '' INT TERM HUP PIPE
    say "stopped by SIG$1; removing the work of this release"
    if [ -n "$worker" ]; then
        kill -TERM -- "-$worker" 2>/dev/null
        wait "$worker" 2>/dev/null
    fi
    # Whatever of the work's session is left, it gets ten seconds.
    local i
    for ((i = 0; i < 100 && ${#worker} > 0; i++)); do
        kill -0 -- "-$worker" 2>/dev/null || break
        sleep 0.1
    done
    [ -z "$worker" ] || kill -KILL -- "-$worker" 2>/dev/null
    clean
    # A work folder made, and not yet recorded.
    [ -z "$work" ] || rm -rf "$work"
    exit $((128 + $2))
}

# From here on, a signal ends the work and cleans up.
work='' worker=''
trap 'stop INT 2' INT
trap 'stop TERM 15' TERM
trap 'stop HUP 1' HUP

# What a run that was killed outright left, before anything else.
clean

work=$(mktemp -d "${TMPDIR:-/tmp}/tolva-hello-release.XXXXXX") || {
    say "cannot make a work folder under ${TMPDIR:-/tmp}; set TMPDIR"
    exit 1
}
printf '%s\n' "$work" >"$record.new" && mv "$record.new" "$record" || {
    rm -rf "$work"
    say "cannot write $record"
    exit 1
}
case $work in
    *[[:space:]]*)
        clean
        say "the work folder's path has a space, in which rpmbuild cannot build; set TMPDIR"
        exit 1
        ;;
esac

# The work leads a session of its own, so that all it starts can be ended
# together; it does not hold the lock.
setsid "$cmake" -DTOLVA_HELLO_RELEASE_WORK="$work" -P "$script" 9>&- &
worker=$!
wait "$worker"
status=$?
clean
exit "$status"
