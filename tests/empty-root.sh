#!/usr/bin/env bash
# Runs a static executable alone in an empty root: chroot into a folder that
# holds nothing but the executable, with its output to a file outside. It
# must write the two lines there, as in a container built from nothing.
#
#   empty-root.sh FILE NUMBERS
#
# Exit status: 0 passed, 1 failed, 77 chroot is not possible here (it
# needs root, or CAP_SYS_CHROOT).
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/harness.sh"

if [ $# -ne 2 ]; then
    echo "usage: empty-root.sh FILE NUMBERS" >&2
    exit 2
fi
file=$1 numbers=$2

# A normal user's PATH often lacks the sbin folders, where chroot may be.
chroot=$(PATH=$PATH:/usr/sbin:/sbin command -v chroot) ||
    cannot_run "no chroot command (Debian: coreutils)"

root=$(mktemp -d) || exit 2
trap 'rm -rf "$root"' EXIT
cp "$file" "$root/tolva-hello" || exit 2

# chroot exits 125 when it cannot change the root, and 127 when the command
# is not there: the latter shows that the root could be changed.
"$chroot" "$root" /none 2>/dev/null
[ $? -eq 127 ] || cannot_run "cannot chroot here: it needs root (or\
 CAP_SYS_CHROOT), and the tests run as $(id -un) (uid $(id -u))"

# The root holds only the executable: it must be all that the run needs.
[ "$(ls -A "$root")" = tolva-hello ] || exit 2
exec "$BASH" "$here/run-case.sh" to-file lf "$numbers" \
    "$chroot" "$root" /tolva-hello
