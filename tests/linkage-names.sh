#!/bin/sh
# SPDX-License-Identifier: MIT
#
# Tests the table of machines of linkage.sh without the machines: for one
# name that CMake may give a processor, headers of that machine's ELF or
# Mach-O files, made here from the numbers that the ELF and Mach-O formats
# give it, must pass linkage.sh's machine check, read by the real readelf
# or llvm-objdump; one of another machine must fail it, and so must one of
# the other byte order, class or float ABI than the compiler's. Where the
# compiler decides those (a mips64's byte order, an armv7l's float ABI, an
# x86_64's x32), each way is tried.
#
#   linkage-names.sh elf|macho NAME READELF OBJDUMP
#
# OBJDUMP is LLVM's, for the Mach-O names. The exit statuses are the
# harness's (tests/harness.sh).
set -u
here=$(dirname "$0")
. "$here/harness.sh"
[ $# -eq 4 ] || usage "linkage-names.sh elf|macho NAME READELF OBJDUMP"
format=$1 arch=$2 readelf=$3 objdump=$4 name=linkage.name.$1.$2

# One row a machine, by its names: the ELF machine number (e_machine), the
# classes, byte orders and float ABIs that its files may have, as its
# processor's names allow them; or the Mach-O CPU type.
headers() {
    #   names                                            e_machine  classes  orders      floats
    elf 'x86_64|amd64'                                    62       '64 32'   little      -
    elf 'i386|i486|i586|i686|x86'                         3        32        little      -
    elf 'aarch64|arm64'                                   183      64        little      -
    elf 'arm|armv5tel|armv5tejl|armv6l|armv7l|armv8l'     40       32        little     'hard soft'
    elf riscv64                                           243      64        little      -
    elf s390x                                             22       64        big         -
    elf 'ppc64le|powerpc64le'                             21       64        little      -
    elf 'ppc64|powerpc64'                                 21       64        big         -
    elf 'ppc|powerpc'                                     20       32        big         -
    elf mips64el                                          8        64        little      -
    elf mips64                                            8        64       'little big' -
    elf mipsel                                            8        32        little      -
    elf mips                                              8        32       'little big' -
    elf loongarch64                                       258      64        little      -
    elf sparc64                                           43       64        big         -
    elf alpha                                             36902    64        little      -
    elf m68k                                              4        32        big         -
    elf sh4                                               42       32        little      -
    elf 'parisc|parisc64'                                 15       32        big         -
    elf ia64                                              50       64        little      -
    #   names    CPU type
    macho arm64  0x0100000c
    macho x86_64 0x01000007
}
kind='' number='' classes='' orders='' floats=''
named() {
    [ "$format" = "$1" ] || return 1
    case "|$2|" in *"|$arch|"*) return 0 ;; esac
    return 1
}
elf() { named elf "$1" && kind=elf number=$2 classes=$3 orders=$4 floats=$5; return 0; }
macho() { named macho "$1" && kind=macho number=$2; return 0; }
headers
[ -n "$kind" ] || setup_error "no header of a machine '$arch' is known here: give it a row"

scratch
# bytes COUNT VALUE ORDER: VALUE as COUNT bytes in that byte order, as
# printf's octal escapes. Run in $(...), its variables are its own.
bytes() {
    out='' value=$2 i=0
    while [ "$i" -lt "$1" ]; do
        one=$(printf '\\%03o' $((value & 255)))
        if [ "$3" = big ]; then
            out=$one$out
        else
            out=$out$one
        fi
        value=$((value >> 8))
        i=$((i + 1))
    done
    printf '%s' "$out"
}
# elf_header FILE MACHINE CLASS ORDER FLOAT: an ELF header and nothing else.
elf_header() {
    eh_class=$(($3 / 32)) eh_data=1 eh_flags=0 eh_word=4
    [ "$4" = big ] && eh_data=2
    # ARM's EABI version 5, and its float ABI.
    case $5 in hard) eh_flags=$((0x05000400)) ;; soft) eh_flags=$((0x05000200)) ;; esac
    [ "$3" = 64 ] && eh_word=8
    eh="\\177ELF$(bytes 1 "$eh_class" little)$(bytes 1 "$eh_data" little)\\001$(bytes 9 0 little)"
    eh="$eh$(bytes 2 2 "$4")$(bytes 2 "$2" "$4")$(bytes 4 1 "$4")"
    eh="$eh$(bytes "$eh_word" 0 "$4")$(bytes "$eh_word" 0 "$4")$(bytes "$eh_word" 0 "$4")"
    eh="$eh$(bytes 4 "$eh_flags" "$4")$(bytes 2 $((16 + 3 * eh_word + 12)) "$4")"
    eh="$eh$(bytes 2 $((3 * eh_word + 32)) "$4")$(bytes 2 0 "$4")$(bytes 2 $((3 * eh_word + 16 + eh_word)) "$4")"
    eh="$eh$(bytes 2 0 "$4")$(bytes 2 0 "$4")"
    # The format is the header's own escapes, and holds no %.
    # shellcheck disable=SC2059
    printf "$eh" >"$1"
}
# macho_header FILE CPU: a 64-bit Mach-O executable's header alone.
macho_header() {
    # shellcheck disable=SC2059
    printf "\\317\\372\\355\\376$(bytes 4 "$2" little)$(bytes 4 3 little)$(bytes 4 2 little)$(bytes 12 0 little)$(bytes 4 $((0x200085)) little)$(bytes 4 0 little)" >"$1"
}
# check WANT WHAT ABI FILE: linkage.sh's machine check on FILE must give
# WANT (0 passes, 1 fails).
check() {
    check_tool=$readelf
    [ "$kind" = macho ] && check_tool=$objdump
    "${TOLVA_HELLO_SHELL:-sh}" "$here/linkage.sh" machine "$arch" "$3" "$check_tool" "$4" \
        >"$tmp/log" 2>&1
    status=$?
    if [ "$status" -ne 0 ] && [ "$status" -ne 1 ]; then
        cat "$tmp/log" >&2
        setup_error "linkage.sh could not check $2"
    fi
    if [ "$status" -ne "$1" ]; then
        cat "$tmp/log" >&2
        case $1 in
            0) fail "$2: rejected, which $arch's files are" ;;
            *) fail "$2: taken for $arch's" ;;
        esac
    fi
}

if [ "$kind" = macho ]; then
    need "$objdump" llvm
    macho_header "$tmp/right" "$number"
    other=0x01000007
    [ "$number" = 0x01000007 ] && other=0x0100000c
    macho_header "$tmp/other" "$other"
    check 0 "its Mach-O header" little-64-soft "$tmp/right"
    check 1 "a header of another CPU" little-64-soft "$tmp/other"
    [ "$failed" -eq 0 ] && echo "$name: as linkage.sh's table has it"
    finish
fi

need "$readelf" binutils
[ "$floats" = - ] && floats=soft
ways=0
for class in $classes; do
    for order in $orders; do
        for float in $floats; do
            abi=$order-$class-$float
            ways=$((ways + 1))
            elf_header "$tmp/right" "$number" "$class" "$order" "$float"
            check 0 "an ELF$class $order-endian header, from a $abi compiler" "$abi" "$tmp/right"
            elf_header "$tmp/other" $((number == 62 ? 3 : 62)) "$class" "$order" "$float"
            check 1 "a header of another machine" "$abi" "$tmp/other"
            opposite=big
            [ "$order" = big ] && opposite=little
            elf_header "$tmp/other" "$number" "$class" "$opposite" "$float"
            check 1 "a $opposite-endian header, from a $abi compiler" "$abi" "$tmp/other"
            elf_header "$tmp/other" "$number" $((96 - class)) "$order" "$float"
            check 1 "an ELF$((96 - class)) header, from a $abi compiler" "$abi" "$tmp/other"
            if [ "$number" = 40 ]; then
                opposite=hard
                [ "$float" = hard ] && opposite=soft
                elf_header "$tmp/other" "$number" "$class" "$order" "$opposite"
                check 1 "a $opposite-float header, from a $abi compiler" "$abi" "$tmp/other"
            fi
        done
    done
done
[ "$failed" -eq 0 ] && echo "$name: $ways ABIs, each as linkage.sh's table has it"
finish
