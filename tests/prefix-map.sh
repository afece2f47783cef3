#!/bin/sh
# SPDX-License-Identifier: MIT
#
# A distribution's own prefix map stands beside the project's: built with
# FLAGS, -g and a map of the source folder to /usr/src/debug/tolva-hello,
# as Fedora's and Arch's debug packages are made, the program's debug
# information names its source there, where debugedit looks for it, and
# names no folder of this build.
#
#   prefix-map.sh SOURCE --flags=FLAGS CMAKE-ARG...
#
# The CMAKE-ARGs configure the build as this one is configured; FLAGS are
# its CMAKE_CXX_FLAGS, given in one word even where they are empty. The exit statuses are the harness's
# (tests/harness.sh).
set -u
name=reproducible.distribution-map
here=$(dirname "$0")
. "$here/harness.sh"

if [ $# -lt 2 ] || [ "${2#--flags=}" = "$2" ]; then
    usage "prefix-map.sh SOURCE --flags=FLAGS CMAKE-ARG..."
fi
source=$(cd "$1" && pwd) flags=${2#--flags=}
shift 2

scratch
own_home_and_tmp
debug=/usr/src/debug/tolva-hello
[ "$source" != "$debug" ] ||
    skip "the source is at $debug, where the map points: no map can be seen" "$debug"
build=$tmp/build
# The map in the flags as a distribution gives it, in one word of the
# shell that runs the build's commands, which CMAKE_CXX_FLAGS reach as
# they are written: the source folder's name may hold a space, or a '.
quoted=$(printf '%s\n' "-ffile-prefix-map=$source=$debug" | sed "s/'/'\\\\''/g")
{
    "$cmake" -S "$source" -B "$build" -DBUILD_TESTING=OFF "$@" \
        "-DCMAKE_CXX_FLAGS=$flags -g '$quoted'" &&
        "$cmake" --build "$build"
} >"$tmp/log" 2>&1 || setup_error "the build failed" "$tmp/log"
exe=$build/tolva-hello
[ -f "$exe" ] || setup_error "the build made no $exe"

# named FILE TEXT MAP: whether FILE's bytes hold TEXT where it is not a
# part of MAP, the map's target: the source may be /src, which
# /usr/src/debug holds.
named() {
    "${PYTHON3:-python3}" -c 'import os, sys
data = open(sys.argv[1], "rb").read()
text, target = os.fsencode(sys.argv[2]), os.fsencode(sys.argv[3])
spans = []
at = data.find(target)
while at >= 0:
    spans.append((at, at + len(target)))
    at = data.find(target, at + 1)
at = data.find(text)
while at >= 0:
    if not any(a <= at and at + len(text) <= b for a, b in spans):
        sys.exit(0)
    at = data.find(text, at + 1)
sys.exit(1)' "$@"
}
# A pattern, not -F: BusyBox's grep -F stops at a line's first NUL byte.
grep -q "$debug/main.cpp" "$exe" ||
    fail "the debug information does not name $debug/main.cpp: the project's map overrides the flags' own"
for folder in "$source" "$build"; do
    named "$exe" "$folder" "$debug" && fail "the debug information names $folder"
done
[ "$failed" -eq 0 ] && echo "$name: the source named at $debug, as the flags map it"
finish
