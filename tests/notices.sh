#!/bin/sh
# SPDX-License-Identifier: MIT
#
# The notices of the Windows .zip name exactly the toolchain's code that the
# program carries: the objects and library members that the link took in,
# read from its map, less the members of import libraries, which add only
# import table entries and a jump to each imported function. A toolchain
# that links in more, or less, fails here until windows/LICENSE.* say so.
#
#   notices.sh ARCH OBJDUMP MAP NOTICE...
#
# ARCH is CMake's processor (x86, AMD64), OBJDUMP the toolchain's objdump
# (its ar is found beside it), MAP the GNU ld map of the program's link.
# In a notice, an object is a line of two blanks, then its name: crt2.o or
# a member as libmingw32.a(gccmain.o), less the lib32_libmingw32_a- that
# MinGW-w64's build puts before it; "(64-bit only)" on that line keeps it
# out of the 32-bit program's set, and "not with every MinGW-w64" lets a
# toolchain leave it out (one whose msvcrt.dll import library has it).
set -u
name=notices
here=$(dirname "$0")
. "$here/harness.sh"

[ $# -ge 4 ] || usage "notices.sh ARCH OBJDUMP MAP NOTICE..."
arch=$1 objdump=$2 map=$3
shift 3
ar=${objdump%objdump}ar
command -v "$objdump" >/dev/null || setup_error "no $objdump"
command -v "$ar" >/dev/null || setup_error "no $ar beside $objdump"
[ -s "$map" ] || setup_error "no link map $map: build the program first"
grep -q '^Archive member included' "$map" ||
    setup_error "$map is not a GNU ld map with its archive members"
scratch

# What the link took in: the toolchain's own objects, those in a folder
# that a library came from (the program's objects are elsewhere), then
# each archive member that is code or data, not an import stub.
# real_dirs: for each path read, one a line, the folder that holds what it
# leads to, its links followed (realpath -m is GNU's).
real_dirs() {
    "${PYTHON3:-python3}" -c 'import os, sys
for line in sys.stdin:
    print(os.path.dirname(os.path.realpath(line.rstrip("\n"))))'
}
sed -n 's|^LOAD ||p' "$map" | grep '\.a$' | real_dirs >"$tmp/libdirs"
sed -n 's|^LOAD ||p' "$map" | grep '\.o$' >"$tmp/objects"
[ -s "$tmp/libdirs" ] || setup_error "$map loads no library"
real_dirs <"$tmp/objects" >"$tmp/object-dirs"
# Each object beside its folder; the program's own are elsewhere.
paste -d '\t' "$tmp/object-dirs" "$tmp/objects" | while IFS="$(printf '\t')" read -r dir object; do
    grep -Fqx "$dir" "$tmp/libdirs" && echo "${object##*/}"
done >"$tmp/linked"
awk '/^Archive member included/ { on = 1; next }
     /^(Discarded input sections|Allocating common symbols|Memory Configuration)/ { on = 0 }
     on && /^[^ ]/ { print $1 }' "$map" >"$tmp/members"
while IFS= read -r entry; do
    archive=${entry%%(*} member=${entry#*(}
    member=${member%)}
    if ! "$ar" p "$archive" "$member" >"$tmp/member.o" 2>"$tmp/ar.log" ||
        [ ! -s "$tmp/member.o" ]; then
        setup_error "$ar cannot take $member out of $archive" "$tmp/ar.log"
    fi
    sections=$("$objdump" -h "$tmp/member.o") ||
        setup_error "$objdump cannot read $member of $archive"
    printf '%s\n' "$sections" | grep -Eq '^ *[0-9]+ \.idata\$' && continue
    short=$(printf '%s\n' "$member" | sed -E 's/^lib(32|64)_[A-Za-z0-9_]+_a-//')
    echo "${archive##*/}($short)"
done <"$tmp/members" >>"$tmp/linked"
sort -u "$tmp/linked" -o "$tmp/linked"
[ -s "$tmp/linked" ] || setup_error "no input of the toolchain found in $map"

# What the notices name, for this program's processor. They are read on
# Windows: none may send the reader to a file of this system.
for notice in "$@"; do
    [ -f "$notice" ] || setup_error "no notice $notice"
    case $arch in
        x86 | X86 | i?86) grep -v '(64-bit only' "$notice" ;;
        *) cat "$notice" ;;
    esac | sed -nE 's/^  ([A-Za-z0-9_.+-]+\.o|[A-Za-z0-9_.+-]+\.a\([A-Za-z0-9_.+-]+\.o\))( .*)?$/\1/p'
done | sort -u >"$tmp/named"
for notice in "$@"; do
    grep -nE '/usr/|common-licenses' "$notice" >&2 &&
        fail "${notice##*/} points to files that Windows does not have"
done

grep -h 'not with every MinGW-w64' "$@" |
    sed -nE 's/^  ([^ ]+) .*/\1/p' | sort -u >"$tmp/optional"
comm -23 "$tmp/linked" "$tmp/named" >"$tmp/unnamed"
comm -13 "$tmp/linked" "$tmp/named" | comm -23 - "$tmp/optional" >"$tmp/absent"
if [ -s "$tmp/unnamed" ]; then
    fail "linked in, but named in no notice: $(tr '\n' ' ' <"$tmp/unnamed")"
fi
if [ -s "$tmp/absent" ]; then
    fail "named in a notice, but not linked in: $(tr '\n' ' ' <"$tmp/absent")"
fi
if [ "$failed" = 0 ]; then
    echo "notices: the $(wc -l <"$tmp/linked") objects linked in are those named"
fi
finish
