#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Checks the release where things go wrong, in clones of TREE, against the
# release in TREE/build/release, made plainly:
#
#   - a second release started in a clone whose release is running stops
#     within seconds, saying so, and the first gives the same SHA256SUMS;
#   - SIGINT, as Ctrl-C sends it, during the static builds leaves nothing
#     under TMPDIR, and the last complete release in place, or none;
#   - a signing key that KEYS lacks fails before anything is built, and
#     leaves no SHA256SUMS;
#   - the unpacked source tarball releases the same files (its .buildinfo
#     says that its epoch came from MANIFEST), and one with main.cpp
#     edited is refused, naming main.cpp, before anything is built.
#
#   release.sh TREE
#
# .ci/run runs it, with every tool of the release installed. The exit
# statuses are the harness's (tests/harness.sh).
set -u
name=release
# shellcheck source=harness.sh
. "$(dirname "$0")/harness.sh"
[ $# -eq 1 ] || usage "release.sh TREE"
tree=$(cd "$1" && pwd) || setup_error "no tree $1"
base=$tree/build/release
[ -f "$base/SHA256SUMS" ] || setup_error "no release in $base to compare with"
version=$(sed -n 's/^Version: //p' "$base"/*.buildinfo)
[ -n "$version" ] || setup_error "no .buildinfo in $base names the version"
need setsid util-linux
need flock util-linux

scratch
clone=$tmp/clone
git clone -q "$tree" "$clone" || setup_error "cannot clone $tree"
release() { (cd "$1" && cmake -P cmake/release.cmake); }
# started LOG WHAT: waits until LOG says that the release builds WHAT.
started() {
    local i
    for ((i = 0; i < 600; i++)); do
        grep -q "release: building $2" "$1" && return 0
        sleep 0.1
    done
    setup_error "the release never started building $2" "$1"
}
# same_sums A B WHAT: two releases' SHA256SUMS must be the same.
same_sums() {
    cmp -s "$1/SHA256SUMS" "$2/SHA256SUMS" && return 0
    fail "$3"
    diff "$1/SHA256SUMS" "$2/SHA256SUMS" >&2
}

# One release at a time in a clone.
release "$clone" >"$tmp/first.log" 2>&1 &
first=$!
started "$tmp/first.log" native
start=$SECONDS
if release "$clone" >"$tmp/second.log" 2>&1; then
    fail "a second release in a clone whose release runs succeeds"
elif [ $((SECONDS - start)) -gt 10 ]; then
    fail "a second release in a running clone takes $((SECONDS - start)) s to stop"
fi
grep -q 'another release is running' "$tmp/second.log" ||
    fail "the second release does not say that another runs: $(tail -n 3 "$tmp/second.log")"
wait "$first" || setup_error "the first release failed" "$tmp/first.log"
same_sums "$base" "$clone/build/release" "the first release, with a second started beside it, differs"

# Ctrl-C during the static builds, with a last release and without one.
for last in kept none; do
    [ "$last" = none ] && rm -rf "$clone/build/release"
    mkdir "$tmp/tmp.$last" || setup_error "cannot make a TMPDIR"
    (cd "$clone" && TMPDIR=$tmp/tmp.$last exec setsid cmake -P cmake/release.cmake) \
        >"$tmp/int.log" 2>&1 &
    leader=$!
    started "$tmp/int.log" static-
    kill -INT -- "-$leader" || setup_error "cannot send SIGINT to the release"
    wait "$leader"
    # The guard cleans up after the cmake that the signal ended.
    flock -w 60 "$clone/build/release.lock" true ||
        fail "$last: the release still holds its lock a minute after SIGINT"
    left=$(find "$tmp/tmp.$last" -mindepth 1 -maxdepth 1)
    [ -z "$left" ] || fail "$last: SIGINT leaves under TMPDIR: $left"
    [ -e "$clone/build/release.new" ] && fail "$last: SIGINT leaves build/release.new"
    [ -e "$clone/build/release.work" ] && fail "$last: SIGINT leaves build/release.work"
    if [ "$last" = kept ]; then
        same_sums "$base" "$clone/build/release" "SIGINT does not leave the last release as it was"
    elif [ -e "$clone/build/release" ]; then
        fail "SIGINT, with no last release, leaves build/release"
    fi
done

# A signing key that KEYS does not hold.
rm -rf "$clone/build/release"
key=0123456789ABCDEF0123456789ABCDEF01234567
if (cd "$clone" && TOLVA_HELLO_SIGNING_KEY=$key cmake -P cmake/release.cmake) >"$tmp/key.log" 2>&1; then
    fail "a release signed by a key that KEYS lacks succeeds"
fi
grep -q 'release: building' "$tmp/key.log" && fail "a bogus signing key fails only after building"
grep -q "$key" "$tmp/key.log" || fail "the failure does not name the key: $(tail -n 5 "$tmp/key.log")"
[ -e "$clone/build/release/SHA256SUMS" ] && fail "a bogus signing key leaves a SHA256SUMS"

# From the unpacked tarball: the same files; edited, refused.
for kind in whole edited; do
    mkdir "$tmp/$kind" && tar -xzf "$base/tolva-hello-$version.tar.gz" -C "$tmp/$kind" ||
        setup_error "cannot unpack the source tarball"
    top=$(echo "$tmp/$kind"/tolva-hello-*)
    if [ "$kind" = whole ]; then
        release "$top" >"$tmp/whole.log" 2>&1 || {
            fail "the unpacked tarball cannot be released: $(tail -n 5 "$tmp/whole.log")"
            continue
        }
        grep -v '\.buildinfo$' "$base/SHA256SUMS" >"$tmp/want"
        grep -v '\.buildinfo$' "$top/build/release/SHA256SUMS" >"$tmp/got"
        cmp -s "$tmp/want" "$tmp/got" || {
            fail "the release from the unpacked tarball differs:"
            diff "$tmp/want" "$tmp/got" >&2
        }
        grep -qx 'Source-Date-Epoch-From: the source.s MANIFEST' "$top"/build/release/*.buildinfo ||
            fail "its .buildinfo does not say that its epoch came from MANIFEST"
    else
        echo '// edited' >>"$top/main.cpp"
        if release "$top" >"$tmp/edited.log" 2>&1; then
            fail "an unpacked tarball with main.cpp edited is released"
        fi
        grep -q 'changed: main.cpp' "$tmp/edited.log" ||
            fail "the refusal does not name main.cpp: $(tail -n 5 "$tmp/edited.log")"
        grep -q 'release: building' "$tmp/edited.log" && fail "the edited tree is built before it is refused"
    fi
done

[ "$failed" -eq 0 ] && echo "release: one at a time, SIGINT, a bogus key and the unpacked tarball as they must be"
finish
