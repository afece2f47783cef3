#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Checks a source tarball as a distribution takes it: unpacked into a tree
# that is made read-only, configured out of tree, built, its whole suite
# passed, installed into a DESTDIR with exactly the program and its manual
# page, and the tree left as it was, byte for byte.
#
#   distcheck.sh TARBALL [CMAKE-ARG...]
#
# As root, for whom modes do not stop a write, the tree is also mounted
# read-only in a mount namespace of its own where unshare(1) can make one.
#
# The exit statuses are the harness's (tests/harness.sh).
set -u
name=distcheck
. "$(dirname "$0")/harness.sh"

if [ $# -lt 1 ]; then
    usage "distcheck.sh TARBALL [CMAKE-ARG...]"
fi
tarball=$(realpath "$1")
shift

# A fault here ends the check.
fault() {
    fail "$1"
    finish
}

scratch
mkdir "$tmp/src" && tar -xzf "$tarball" -C "$tmp/src" ||
    setup_error "cannot unpack $tarball"
top=$(ls "$tmp/src")
[ "$(wc -l <<<"$top")" -eq 1 ] && [ -d "$tmp/src/$top" ] ||
    fault "the tarball does not hold one top folder, but: $top"
src=$tmp/src/$top

# What the tree is: every path with its type and mode, every file's hash.
state() {
    (cd "$src" && find . -printf '%y %m %p\n' | LC_ALL=C sort &&
        find . -type f -exec sha256sum {} + | LC_ALL=C sort -k 2)
}
state >"$tmp/before" || setup_error "cannot read the unpacked tree"
chmod -R a-w "$src" || setup_error "cannot make the tree read-only"

build=$tmp/build dest=$tmp/dest
steps=$(printf '%q ' cmake -S "$src" -B "$build" -DCMAKE_INSTALL_PREFIX=/usr "$@")
steps+="&& cmake --build $(printf '%q' "$build")"
steps+="&& ctest --test-dir $(printf '%q' "$build") --output-on-failure --parallel 8"
steps+="&& DESTDIR=$(printf '%q' "$dest") cmake --install $(printf '%q' "$build")"

ro=''
if [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null &&
    unshare -m true 2>/dev/null; then
    ro="mount --bind $(printf '%q' "$src") $(printf '%q' "$src") &&
        mount -o remount,bind,ro $(printf '%q' "$src") &&"
    echo "distcheck: the tree is mounted read-only"
fi
if [ -n "$ro" ]; then
    unshare -m bash -c "$ro $steps"
else
    bash -c "$steps"
fi
status=$?
[ "$status" -eq 0 ] || fault "configuring, building, the suite or installing failed ($status)"

(cd "$dest" && find . ! -type d | LC_ALL=C sort) >"$tmp/installed"
printf '%s\n' ./usr/bin/tolva-hello ./usr/share/man/man1/tolva-hello.1.gz \
    >"$tmp/want"
if ! cmp -s "$tmp/want" "$tmp/installed"; then
    diff "$tmp/want" "$tmp/installed" >&2
    fault "DESTDIR holds other files than the program and its manual page"
fi

chmod -R u+w "$src"
state >"$tmp/after" || setup_error "cannot read the tree again"
# The write bits were taken and given back; all must be as it was.
if ! diff "$tmp/before" "$tmp/after" >"$tmp/changed"; then
    cat "$tmp/changed" >&2
    fault "building, testing or installing changed the source tree"
fi
echo "distcheck: $top passed, installed into DESTDIR as it must be," \
    "and left the tree as it was"
