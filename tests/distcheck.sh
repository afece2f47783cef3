#!/bin/sh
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
here=$(dirname "$0")
. "$here/harness.sh"

if [ $# -lt 1 ]; then
    usage "distcheck.sh TARBALL [CMAKE-ARG...]"
fi
tarball=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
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
[ "$(printf '%s\n' "$top" | grep -c .)" -eq 1 ] && [ -d "$tmp/src/$top" ] ||
    fault "the tarball does not hold one top folder, but: $top"
src=$tmp/src/$top

# What the tree is: every path with its type and mode, every file's hash.
state() {
    "${PYTHON3:-python3}" -c 'import hashlib, os, stat, sys
os.chdir(sys.argv[1])
for top, dirs, files in os.walk("."):
    for name in sorted(dirs + files):
        path = os.path.join(top, name)
        info = os.lstat(path)
        kind = "d" if stat.S_ISDIR(info.st_mode) else "l" if stat.S_ISLNK(info.st_mode) else "f"
        line = "%s %o %s" % (kind, stat.S_IMODE(info.st_mode), path)
        if kind == "f":
            with open(path, "rb") as f:
                line += " " + hashlib.sha256(f.read()).hexdigest()
        print(line)' "$src" | LC_ALL=C sort
}
state >"$tmp/before" || setup_error "cannot read the unpacked tree"
chmod -R a-w "$src" || setup_error "cannot make the tree read-only"

build=$tmp/build dest=$tmp/dest
# The steps, run by a shell of their own: SOURCE BUILD DEST READ-ONLY
# CMAKE-ARG..., the tree first mounted read-only where READ-ONLY is yes.
# shellcheck disable=SC2016 # expanded by that shell
steps='src=$1 build=$2 dest=$3 ro=$4
shift 4
if [ "$ro" = yes ]; then
    mount --bind "$src" "$src" && mount -o remount,bind,ro "$src" || exit
fi
cmake -S "$src" -B "$build" -DCMAKE_INSTALL_PREFIX=/usr "$@" &&
    cmake --build "$build" &&
    ctest --test-dir "$build" --output-on-failure --parallel 8 &&
    DESTDIR=$dest cmake --install "$build"'
shell=${TOLVA_HELLO_SHELL:-sh}
if [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null &&
    unshare -m true 2>/dev/null; then
    echo "distcheck: the tree is mounted read-only"
    unshare -m "$shell" -c "$steps" distcheck "$src" "$build" "$dest" yes "$@"
else
    "$shell" -c "$steps" distcheck "$src" "$build" "$dest" no "$@"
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
