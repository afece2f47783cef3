#!/bin/sh
# SPDX-License-Identifier: MIT
#
# Runs a static executable alone in an empty root: chroot into a folder that
# holds nothing but the executable, with its output to a file outside. It
# must write the two lines there, as in a container built from nothing.
#
#   empty-root.sh WANT FILE FOLDER
#
# The root is made in FOLDER, the build folder, where programs can run
# whatever TMPDIR is.
# The exit statuses are the harness's (tests/harness.sh); chroot needs root
# or CAP_SYS_CHROOT, which a user who is not root has in a user namespace of
# their own, and without either the test is skipped.
set -u
here=$(dirname "$0")
name=empty-root
. "$here/harness.sh"

if [ $# -ne 3 ]; then
    usage "empty-root.sh WANT FILE FOLDER"
fi
want=$1 file=$2 folder=$3

# A normal user's PATH often lacks the sbin folders, where chroot may be.
PATH=$PATH:/usr/sbin:/sbin need chroot coreutils
chroot=$(PATH=$PATH:/usr/sbin:/sbin command -v chroot)

scratch
runnable_scratch "$folder"
root=$run/root
mkdir "$root" && cp "$file" "$root/tolva-hello" ||
    setup_error "cannot make the root"

# chroot exits 125 when it cannot change the root, and 127 when the command
# is not there: the latter shows that the root could be changed.
as_namespace_root
# shellcheck disable=SC2086 # as_root is words, or none
$as_root "$chroot" "$root" /none 2>/dev/null
[ $? -eq 127 ] || skip "chroot needs root (or CAP_SYS_CHROOT), and the\
 tests run as $(id -un) (uid $(id -u)), who can make no user namespace here"

# The root holds only the executable: it must be all that the run needs.
[ "$(ls -A "$root")" = tolva-hello ] || setup_error "the root holds more"
# shellcheck disable=SC2086
run_py run to-file "$want" $as_root "$chroot" "$root" /tolva-hello
