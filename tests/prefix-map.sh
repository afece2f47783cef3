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
build=$tmp/build
{
    "$cmake" -S "$source" -B "$build" -DBUILD_TESTING=OFF "$@" \
        "-DCMAKE_CXX_FLAGS=$flags -g -ffile-prefix-map=$source=$debug" &&
        "$cmake" --build "$build"
} >"$tmp/log" 2>&1 || setup_error "the build failed" "$tmp/log"
exe=$build/tolva-hello
[ -f "$exe" ] || setup_error "the build made no $exe"

grep -q "$debug/main.cpp" "$exe" ||
    fail "the debug information does not name $debug/main.cpp: the project's map overrides the flags' own"
for folder in "$source" "$build"; do
    grep -q "$folder" "$exe" && fail "the debug information names $folder"
done
[ "$failed" -eq 0 ] && echo "$name: the source named at $debug, as the flags map it"
finish
