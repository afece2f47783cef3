#!/usr/bin/env bash
# Checks what an executable needs at run time: only the C library.
#
#   linkage.sh elf READELF FILE   needs libc.so.6 and nothing else
#   linkage.sh pe OBJDUMP FILE    a PE32 i386 console program that imports
#                                 KERNEL32.dll and msvcrt.dll and nothing else
set -u

if [ $# -ne 3 ]; then
    echo "usage: linkage.sh elf|pe TOOL FILE" >&2
    exit 2
fi
format=$1 tool=$2 file=$3

failed=0
fail() {
    printf 'linkage: %s\n' "$1" >&2
    failed=1
}

case $format in
    elf)
        dump=$("$tool" -d "$file") || exit 2
        needed=$(sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' <<<"$dump")
        want=libc.so.6
        ;;
    pe)
        dump=$("$tool" -p "$file") || exit 2
        needed=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump" | sort)
        want=$'KERNEL32.dll\nmsvcrt.dll'
        grep -q 'file format pei-i386$' <<<"$dump" ||
            fail "not an i386 PE file"
        grep -Eq '^Magic[[:space:]]+010b[[:space:]]+\(PE32\)$' <<<"$dump" ||
            fail "not PE32"
        grep -Eq '^Subsystem[[:space:]]+00000003[[:space:]]+\(Windows CUI\)$' <<<"$dump" ||
            fail "not a console program"
        ;;
    *)
        echo "linkage.sh: unknown format '$format'" >&2
        exit 2
        ;;
esac

if [ "$needed" != "$want" ]; then
    fail "needs other libraries than the C library:"
    printf '  want: %s\n' $want >&2
    printf '  got:  %s\n' $needed >&2
fi

exit "$failed"
