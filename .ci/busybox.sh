#!/bin/sh
# SPDX-License-Identifier: MIT
#
# The plain path's suite on a BusyBox userland: every applet of
# `busybox --list` first on PATH, for configure, build and suite alike, and
# dash running the suite's shell scripts (TOLVA_HELLO_SHELL). Run as the
# builder from the top of a clone, with busybox and dash installed:
#
#   sh .ci/busybox.sh
#
# It configures, builds and runs the suite in build/busybox and exits with
# CTest's status. What needs GNU's commands and finds BusyBox's (rpmbuild's
# and lintian's scripts call xargs with GNU's options) skips, naming it; CI
# names it as what this userland lacks (TOLVA_HELLO_MAY_LACK).
set -eu
cd "$(dirname "$0")/.."
busybox=$(command -v busybox) || {
    echo "busybox: there is no busybox (Debian: busybox)" >&2
    exit 1
}
dash=$(command -v dash) || {
    echo "busybox: there is no dash (Debian: dash)" >&2
    exit 1
}
build=$PWD/build/busybox
applets=$build/applets
rm -rf "$build"
mkdir -p "$applets"
count=0
for applet in $("$busybox" --list); do
    ln -s "$busybox" "$applets/$applet"
    count=$((count + 1))
done
PATH=$applets:$PATH
TOLVA_HELLO_MAY_LACK="${TOLVA_HELLO_MAY_LACK-}${TOLVA_HELLO_MAY_LACK:+ }findutils"
# Where BusyBox has a dpkg of its own (1.37 has), it hides Debian's, whose
# options CPack and dpkg-shlibdeps take.
if [ -e "$applets/dpkg" ]; then
    TOLVA_HELLO_MAY_LACK="$TOLVA_HELLO_MAY_LACK dpkg"
fi
export PATH TOLVA_HELLO_MAY_LACK
echo "busybox: $count applets of $("$busybox" | head -n 1) first on PATH, $dash as the suite's shell"
echo "busybox: this userland lacks, and its suite skips what needs: $TOLVA_HELLO_MAY_LACK"
cmake -S . -B "$build" -DTOLVA_HELLO_SHELL="$dash"
cmake --build "$build"
cd "$build"
exec ctest --output-on-failure --parallel "$(nproc)"
