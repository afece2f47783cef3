#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Checks what an executable is and needs at run time, as a distribution's
# checks would: the machine it is for, the C library and nothing else, and
# the hardening that the build gives it.
#
#   linkage.sh elf ARCH READELF FILE BARE [fortified]
#       a PIE with full RELRO (a GNU_RELRO segment and BIND_NOW) that needs
#       the C library and nothing else, through its loader: the one library
#       and the interpreter that BARE, a program built the same way that
#       does nothing, needs; "fortified": printf is __printf_chk
#   linkage.sh elf-static ARCH READELF FILE BARE [fortified]
#       the same, but static-pie: no program interpreter, nothing needed
#   linkage.sh elf-static-fixed ARCH READELF FILE BARE [fortified]
#       static, at a fixed address where the C library has no static-pie:
#       no interpreter, nothing needed, a GNU_RELRO segment
#   linkage.sh pe ARCH OBJDUMP FILE
#       a console program, relocatable and with NX and terminal-server
#       flags, that imports KERNEL32.dll and msvcrt.dll and nothing else,
#       and takes puts and printf from msvcrt.dll
#   linkage.sh wasm wasm32 WASM-OBJDUMP FILE
#       a WebAssembly module that imports only WASI preview 1 functions
#       and exports _start, as a WASI command does
#
# ARCH is the target processor as CMake names it (x86_64, aarch64, ...).
# The exit statuses are the harness's (tests/harness.sh).
set -u
name=linkage
. "$(dirname "$0")/harness.sh"

if [ $# -lt 4 ] || [ $# -gt 6 ]; then
    usage "linkage.sh elf|elf-static|elf-static-fixed ARCH READELF FILE BARE [fortified]" \
        "linkage.sh pe|wasm ARCH OBJDUMP FILE"
fi
format=$1 arch=$2 tool=$3 file=$4 bare=${5-} fortified=${6-}
# has PATTERN WHAT: the dump must have a line matching the extended regex.
has() { grep -Eq -- "$1" <<<"$dump" || fail "$2"; }

# One row a machine, by CMake's name for its processor: the machine, class
# and byte order that readelf names for its ELF files, or the file format
# and optional header magic that objdump names for its PE files. A machine
# without a row is the harness's to learn, not a pass.
machines() {
    #   processor  ELF machine                      class  data
    elf x86_64     'Advanced Micro Devices X86-64'  ELF64  little
    elf i686       'Intel 80386'                    ELF32  little
    elf aarch64    AArch64                          ELF64  little
    elf arm        ARM                              ELF32  little
    elf riscv64    RISC-V                           ELF64  little
    elf s390x      'IBM S/390'                      ELF64  big
    elf ppc64le    PowerPC64                        ELF64  little
    elf mips64el   'MIPS R3000'                     ELF64  little
    elf mipsel     'MIPS R3000'                     ELF32  little
    #   processor  PE format   magic
    pe  x86        pei-i386    '010b[[:space:]]+\(PE32\)'
    pe  AMD64      pei-x86-64  '020b[[:space:]]+\(PE32\+\)'
}
row='' machine='' class='' data='' pe_format='' pe_magic=''
elf() {
    [ "$1" = "$arch" ] && row=elf machine=$2 class=$3 data=$4
    return 0
}
pe() {
    [ "$1" = "$arch" ] && row=pe pe_format=$2 pe_magic=$3
    return 0
}
machines
case $format in
    elf*) want_row=elf ;;
    *) want_row=$format ;;
esac
if [ "$want_row" != wasm ] && [ "$row" != "$want_row" ]; then
    setup_error "linkage.sh knows no $want_row machine '$arch': give it a row in its table"
fi

case $format in
    elf | elf-static | elf-static-fixed)
        # needed_of DUMP, interp_of DUMP: the libraries that the dump's file
        # needs, one a line, and its program interpreter.
        needed_of() { sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' <<<"$1"; }
        interp_of() { sed -n 's/.*program interpreter: \(.*\)\]$/\1/p' <<<"$1"; }
        dump=$("$tool" -W -h -l -d --dyn-syms --syms "$file") ||
            setup_error "$tool cannot read $file"
        has "^ +Machine: +$machine\$" "not an ELF file for $arch (machine $machine)"
        has "^ +Class: +$class\$" "not an $class file, as $arch's are"
        has "^ +Data: +2's complement, $data endian\$" "not $data-endian, as $arch is"
        has '^ +GNU_RELRO ' "no GNU_RELRO segment"
        if [ "$format" = elf-static-fixed ]; then
            has '^ +Type: +EXEC ' "not a fixed-address executable (ELF type is not EXEC)"
        else
            has '^ +Type: +DYN ' "not position-independent (ELF type is not DYN)"
            has '\(FLAGS_1\) .*\bPIE\b' "no PIE flag in FLAGS_1"
            has '\(FLAGS\) .*\bBIND_NOW\b|\(FLAGS_1\) .*\bNOW\b' \
                "not bound at load time (no BIND_NOW)"
        fi
        needed=$(needed_of "$dump")
        interp=$(interp_of "$dump")
        if [ "$format" = elf ]; then
            # What the C library is here: what the bare program needs.
            bare_dump=$("$tool" -W -l -d "$bare") ||
                setup_error "$tool cannot read $bare"
            want=$(needed_of "$bare_dump")
            want_interp=$(interp_of "$bare_dump")
            # Built with the same settings, it needs the C library alone.
            if [ "$(wc -l <<<"$want")" -ne 1 ] || [ -z "$want" ] ||
                [ -z "$want_interp" ]; then
                fail "a program built the same way that does nothing needs" \
                    "'${want//$'\n'/ }' through '$want_interp', not one library"
            fi
            echo "linkage: the C library is $want, loaded by $want_interp"
            [ "$interp" = "$want_interp" ] ||
                fail "its interpreter is '${interp:-none}', not $want_interp"
        else
            want=''
            [ -z "$interp" ] ||
                fail "has a program interpreter ($interp), so it is not static"
        fi
        if [ "$fortified" = fortified ]; then
            has ' __printf_chk(@|$)' "printf is not fortified (no __printf_chk)"
        fi
        ;;
    pe)
        dump=$("$tool" -p "$file") || setup_error "$tool cannot read $file"
        needed=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump" | sort)
        want=$'KERNEL32.dll\nmsvcrt.dll'
        has "file format $pe_format\$" "not a $pe_format file"
        has "^Magic[[:space:]]+$pe_magic\$" "not the PE kind for $arch"
        has '^Subsystem[[:space:]]+00000003[[:space:]]+\(Windows CUI\)$' \
            "not a console program"
        for flag in DYNAMIC_BASE NX_COMPAT TERMINAL_SERVICE_AWARE; do
            has "^[[:space:]]+$flag\$" "DllCharacteristics lack $flag"
        done
        # The names that the import table takes from msvcrt.dll.
        from_msvcrt=$(awk '
            /^[[:space:]]*DLL Name: / { dll = $3; next }
            /^[[:space:]]*$/ { dll = "" }
            dll == "msvcrt.dll" && $1 ~ /^[0-9a-f]+$/ { print $NF }' \
            <<<"$dump")
        for name in puts printf; do
            grep -qx "$name" <<<"$from_msvcrt" ||
                fail "$name is not imported from msvcrt.dll"
        done
        ;;
    wasm)
        dump=$("$tool" -x "$file") || setup_error "$tool cannot read $file"
        has '^ - func\[[0-9]+\] .*<- wasi_snapshot_preview1\.' "imports no WASI function"
        has '^ - func\[[0-9]+\] <[^>]*> -> "_start"$' "exports no _start"
        # Every import: a function of WASI preview 1.
        needed=$(sed -n 's/^ - .* <- \([^ ]*\)$/\1/p' <<<"$dump" |
            grep -v '^wasi_snapshot_preview1\.' | sort -u)
        want='' needs='WASI preview 1'
        echo "linkage: imports $(grep -c ' <- wasi_snapshot_preview1\.' <<<"$dump")" \
            "functions of WASI preview 1"
        ;;
    *)
        usage "linkage.sh elf|elf-static|elf-static-fixed ARCH READELF FILE BARE [fortified]" \
            "linkage.sh pe|wasm ARCH OBJDUMP FILE"
        ;;
esac

if [ "$needed" != "$want" ]; then
    fail "needs more than ${needs:-the C library}:"
    awk '{ print "  want: " $0 }' <<<"${want:-nothing}" >&2
    awk '{ print "  got:  " $0 }' <<<"${needed:-nothing}" >&2
fi

finish
