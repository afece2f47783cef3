#!/bin/sh
# SPDX-License-Identifier: MIT
#
# Checks the signing of a release's checksums, as tools/release.py does it
# for the release (its step "sums", run alone here): without a key,
# SHA256SUMS alone; with a key that KEYS holds, SHA256SUMS.asc too, which a user who has imported KEYS and
# nothing else verifies; with a key that KEYS lacks, or one that gpg cannot
# use here, a failure that names the cause and writes nothing. The keys are
# made here, for this test alone, in a GnuPG home of its own, and KEYS is
# the test's own.
#
#   signing.sh SOURCE
#
# The exit statuses are the harness's (tests/harness.sh).
set -u
name=signing
here=$(dirname "$0")
. "$here/harness.sh"
[ $# -eq 1 ] || usage "signing.sh SOURCE"
release=$1/tools/release.py
need gpg gnupg
python=${PYTHON3:-python3}
need "$python" python3

scratch
GNUPGHOME=$tmp/gnupg
export GNUPGHOME
mkdir -m 700 "$GNUPGHOME" "$tmp/user" && mkdir "$tmp/release" ||
    setup_error "cannot make the folders"
printf 'one\n' >"$tmp/release/a.tar.gz"
printf 'two\n' >"$tmp/release/b.zip"
# make_key EMAIL PASSPHRASE: a signing key; prints its fingerprint.
make_key() {
    gpg --batch --quiet --pinentry-mode loopback --passphrase "$2" \
        --quick-gen-key "tolva-hello test <$1>" ed25519 sign 1d 2>>"$tmp/gpg.log" &&
        gpg --batch --with-colons --list-keys "$1" 2>>"$tmp/gpg.log" |
        awk -F: '$1 == "fpr" { print $10; exit }'
}
key=$(make_key test@example.org '') && [ -n "$key" ] ||
    setup_error "gpg cannot make a key" "$tmp/gpg.log"
other=$(make_key other@example.org '') && [ -n "$other" ] ||
    setup_error "gpg cannot make a second key" "$tmp/gpg.log"
locked=$(make_key locked@example.org 'a passphrase') && [ -n "$locked" ] ||
    setup_error "gpg cannot make a key with a passphrase" "$tmp/gpg.log"
# A fresh agent, which has no passphrase in its cache.
gpgconf --kill gpg-agent 2>/dev/null
# KEYS holds the first key and the locked one, as a release manager adds
# theirs: a note, then the armoured key.
{
    echo "Keys that may sign a release."
    gpg --armor --export "$key" "$locked"
} >"$tmp/KEYS" || setup_error "gpg cannot export the keys"

# sums_of [SIGNING-KEY]: the checksums of the two files, as the release
# makes them; sets status.
sums_of() {
    rm -f "$tmp/release/SHA256SUMS" "$tmp/release/SHA256SUMS.asc"
    TOLVA_HELLO_SIGNING_KEY=${1-} "$python" "$release" sums "$tmp/release" "$tmp/KEYS" \
        "$tmp/work" a.tar.gz b.zip >"$tmp/log" 2>&1
    status=$?
}

sums_of
[ "$status" -eq 0 ] || fail "without a key, the checksums fail: $(cat "$tmp/log")"
[ -e "$tmp/release/SHA256SUMS.asc" ] && fail "without a key, a signature is made"
# Each line the SHA-256 of its file, in sha256sum's form, checked with
# Python's hashlib, as no sha256sum is everywhere (macOS has none).
(cd "$tmp/release" && "$python" - <<'CHECK'
import hashlib
import sys
lines = open("SHA256SUMS", encoding="utf-8").read().splitlines()
names = []
for line in lines:
    digest, name = line[:64], line[66:]
    if line[64:66] != "  " or not name:
        sys.exit("not a line of sha256sum's: %r" % line)
    with open(name, "rb") as f:
        if hashlib.sha256(f.read()).hexdigest() != digest:
            sys.exit("%s: not its SHA-256" % name)
    names.append(name)
if names != ["a.tar.gz", "b.zip"]:
    sys.exit("it lists %s, not a.tar.gz and b.zip" % names)
CHECK
) >"$tmp/check" 2>&1 || fail "SHA256SUMS does not give the files' SHA-256: $(cat "$tmp/check")"

sums_of "$key"
[ "$status" -eq 0 ] || fail "with a key of KEYS, the checksums fail: $(cat "$tmp/log")"
head -n 1 "$tmp/release/SHA256SUMS.asc" 2>/dev/null |
    grep -qx -- '-----BEGIN PGP SIGNATURE-----' ||
    fail "with a key, SHA256SUMS.asc is no armoured signature"
# As a user does it: import KEYS, into a keyring that has nothing else.
user() { GNUPGHOME=$tmp/user gpg --batch "$@"; }
user --import "$tmp/KEYS" 2>"$tmp/import" ||
    fail "gpg --import KEYS fails: $(cat "$tmp/import")"
user --verify "$tmp/release/SHA256SUMS.asc" "$tmp/release/SHA256SUMS" \
    2>"$tmp/verify" || fail "with only KEYS, gpg --verify rejects it: $(cat "$tmp/verify")"
# A signature of other checksums is rejected.
echo >>"$tmp/release/SHA256SUMS"
user --verify "$tmp/release/SHA256SUMS.asc" "$tmp/release/SHA256SUMS" \
    2>/dev/null && fail "gpg --verify takes the signature of other bytes"

# Keys that cannot sign a release: each fails before anything is written,
# and says why.
while read -r which id why; do
    sums_of "$id"
    [ "$status" -ne 0 ] || fail "$which: the checksums do not fail"
    tr -s ' \n' '  ' <"$tmp/log" | grep -q -- "$why" || fail "$which: the failure does not say '$why': $(cat "$tmp/log")"
    [ -e "$tmp/release/SHA256SUMS" ] && fail "$which: SHA256SUMS is written all the same"
    [ -e "$tmp/release/SHA256SUMS.asc" ] && fail "$which: SHA256SUMS.asc is written all the same"
done <<EOF
a-key-that-KEYS-lacks $other is not in
a-key-that-does-not-exist 0123456789ABCDEF0123456789ABCDEF01234567 no secret key
a-key-with-a-passphrase $locked cannot sign with
EOF

# gpg's agents for these homes end with the test.
gpgconf --kill gpg-agent 2>/dev/null
GNUPGHOME=$tmp/user gpgconf --kill gpg-agent 2>/dev/null
GNUPGHOME=$tmp/work/keys gpgconf --kill gpg-agent 2>/dev/null
finish
