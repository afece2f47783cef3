#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Checks the signing of a release's checksums: with a key given, the
# release's last step writes SHA256SUMS and a detached, armoured signature
# of it that gpg verifies; without one, no signature and no failure. The
# key is made here, for this test alone, in a GnuPG home of its own.
#
#   signing.sh SOURCE
#
# The exit statuses are the harness's (tests/harness.sh).
set -u
name=signing
. "$(dirname "$0")/harness.sh"
[ $# -eq 1 ] || { echo "usage: signing.sh SOURCE" >&2; exit 2; }
sums=$1/cmake/checksums.cmake
need gpg gnupg

scratch
export GNUPGHOME=$tmp/gnupg
mkdir -m 700 "$GNUPGHOME" "$tmp/release" || setup_error "cannot make the folders"
printf 'one\n' >"$tmp/release/a.tar.gz"
printf 'two\n' >"$tmp/release/b.zip"
gpg --batch --quiet --passphrase '' --quick-gen-key \
    'tolva-hello test <test@example.org>' ed25519 sign 1d 2>"$tmp/gpg.log" ||
    setup_error "gpg cannot make a key" "$tmp/gpg.log"
key=$(gpg --batch --with-colons --list-keys test@example.org |
    awk -F: '$1 == "fpr" { print $10; exit }')
[ -n "$key" ] || setup_error "gpg made no key"

# sums_of [SIGNING-KEY]: the checksums of the two files, as the release
# makes them.
sums_of() {
    rm -f "$tmp/release/SHA256SUMS" "$tmp/release/SHA256SUMS.asc"
    TOLVA_HELLO_SIGNING_KEY=${1-} cmake -DDIR="$tmp/release" \
        "-DFILES=a.tar.gz|b.zip" -P "$sums" >"$tmp/log" 2>&1
}

sums_of || fail "without a key, the checksums fail: $(cat "$tmp/log")"
[ -e "$tmp/release/SHA256SUMS.asc" ] && fail "without a key, a signature is made"
(cd "$tmp/release" && sha256sum -c --quiet SHA256SUMS) ||
    fail "sha256sum -c rejects the SHA256SUMS"

sums_of "$key" || fail "with a key, the checksums fail: $(cat "$tmp/log")"
head -n 1 "$tmp/release/SHA256SUMS.asc" 2>/dev/null |
    grep -qx -- '-----BEGIN PGP SIGNATURE-----' ||
    fail "with a key, SHA256SUMS.asc is no armoured signature"
gpg --batch --verify "$tmp/release/SHA256SUMS.asc" "$tmp/release/SHA256SUMS" \
    2>"$tmp/verify" || fail "gpg --verify rejects it: $(cat "$tmp/verify")"

# A signature of other checksums is rejected.
echo >>"$tmp/release/SHA256SUMS"
gpg --batch --verify "$tmp/release/SHA256SUMS.asc" "$tmp/release/SHA256SUMS" \
    2>/dev/null && fail "gpg --verify takes the signature of other bytes"

# gpg's agent for this home ends with the test.
gpgconf --kill gpg-agent 2>/dev/null
finish
