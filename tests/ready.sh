#!/bin/sh
# SPDX-License-Identifier: MIT
#
# Checks, before any test runs the program, that there is something to run:
# each FILE built, and the emulator that the build names installed. When it
# fails, the fault is the harness's, not the program's, and the tests that
# need it are not run.
#
#   ready.sh FILE... [-- EMULATOR...]
#
# The exit statuses are the harness's (tests/harness.sh): 0 or 99.
set -u
name=ready
here=$(dirname "$0")
. "$here/harness.sh"

files=''
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    [ -f "$1" ] || setup_error "$1 was not built"
    files="$files${files:+ }$1"
    shift
done
[ $# -gt 0 ] && shift
[ -n "$files" ] || setup_error "no file to check"
# The emulator's words are read only where there are any, so that no
# shell's set -u, older than POSIX's rule for "$@" and "$*", stops here.
emulator=''
[ $# -gt 0 ] && emulator="$*"
# The first word that is not env's, nor a setting or an option of it
# (-u NAME), names the program.
unsetting=no
for word do
    if [ "$unsetting" = yes ]; then
        unsetting=no
        continue
    fi
    case $word in
        env | *=*) continue ;;
        -u) unsetting=yes; continue ;;
        -*) continue ;;
    esac
    command -v "$word" >/dev/null ||
        setup_error "the emulator $word is not installed"
    break
done
echo "ready: $files${emulator:+, under $emulator}"
