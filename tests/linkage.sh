#!/bin/sh
# SPDX-License-Identifier: MIT
#
# Checks what an executable is and needs at run time, as a distribution's
# checks would: the machine it is for, the C library and nothing else, and
# the hardening that the build gives it.
#
#   linkage.sh elf ARCH ABI READELF FILE BARE [fortified]
#       a PIE with full RELRO (a GNU_RELRO segment and BIND_NOW) that needs
#       the C library and nothing else, through its loader: the one library
#       and the interpreter that BARE, a program built the same way that
#       does nothing, needs; "fortified": printf is __printf_chk
#   linkage.sh elf-static ARCH ABI READELF FILE BARE [fortified]
#       the same, but static-pie: no program interpreter, nothing needed
#   linkage.sh elf-static-fixed ARCH ABI READELF FILE BARE [fortified]
#       static, at a fixed address where the C library has no static-pie:
#       no interpreter, nothing needed, a GNU_RELRO segment
#   linkage.sh macho ARCH MIN-OS OBJDUMP FILE
#       a position-independent macOS program, loaded by dyld, that needs
#       libSystem and nothing else, for macOS MIN-OS and later; where the
#       machine needs it (arm64), signed ad hoc, every page as signed
#       (macho-signature.py)
#   linkage.sh pe ARCH OBJDUMP FILE
#       a console program, relocatable and with NX and terminal-server
#       flags, that imports KERNEL32.dll and msvcrt.dll and nothing else,
#       and takes puts and printf from msvcrt.dll
#   linkage.sh wasm wasm32 WASM-OBJDUMP FILE
#       a WebAssembly module that imports only WASI preview 1 functions
#       and exports _start, as a WASI command does
#   linkage.sh machine ARCH ABI TOOL FILE
#       only what the table below says of ARCH's ELF or Mach-O files
#   linkage.sh --list
#       the table's ELF and Mach-O processors, as "FORMAT NAME" lines
#
# ARCH is the target processor by any name that CMake gives it: a
# toolchain file's (arm, mips64el), `uname -m`'s on a native build
# (armv7l, mips64, ppc64le, i686) or a BSD's (amd64, arm64). ABI is the
# compiler's, as ORDER-BITS-FLOAT: its byte order (little or big), its
# pointers' size (32 or 64) and its float ABI (hard or soft: whether floats
# are passed in VFP registers, on ARM), for the names that do not settle
# them: a mips64 may be either byte order, an armv7l either float ABI and an
# x86_64 the 32-bit x32.
# OBJDUMP for Mach-O is LLVM's; for PE, binutils' or LLVM's. The exit
# statuses are the harness's (tests/harness.sh).
set -u
here=$(dirname "$0")
name=linkage
. "$here/harness.sh"

usage_lines() {
    usage "linkage.sh elf|elf-static|elf-static-fixed ARCH ABI READELF FILE BARE [fortified]" \
        "linkage.sh macho ARCH MIN-OS OBJDUMP FILE" \
        "linkage.sh pe|wasm ARCH OBJDUMP FILE" \
        "linkage.sh machine ARCH ABI TOOL FILE" \
        "linkage.sh --list"
}
# lines TEXT: TEXT on standard output, as the lines of a file.
lines() { printf '%s\n' "$1"; }
# has PATTERN WHAT: the dump must have a line matching the extended regex.
has() { lines "$dump" | grep -Eq -- "$1" || fail "$2"; }

# One row a machine, by each name that CMake may give its processor (a|b):
# the machine, class, byte order and float ABI that readelf names for its
# ELF files ("compiler": as the compiler builds, where the name leaves it
# open; "-": none to check); the CPU type that objdump names for its
# Mach-O files, and whether macOS runs them only signed; or the file
# format and optional header magic that objdump names for its PE files.
# Each is an extended regex: a readelf older than its machine names only
# its number. A machine without a row is the harness's to learn, not a
# pass.
machines() {
    #   processors                    ELF machine            class    data     float
    elf 'x86_64|amd64'                'Advanced Micro Devices X86-64' \
        compiler little -
    elf 'i386|i486|i586|i686|x86'     'Intel 80386'          ELF32    little   -
    elf 'aarch64|arm64'               AArch64                ELF64    little   -
    elf 'arm|armv5tel|armv5tejl|armv6l|armv7l|armv8l' \
        ARM ELF32 little compiler
    elf riscv64                       RISC-V                 ELF64    little   -
    elf s390x                         'IBM S/390'            ELF64    big      -
    elf 'ppc64le|powerpc64le'         PowerPC64              ELF64    little   -
    elf 'ppc64|powerpc64'             PowerPC64              ELF64    big      -
    elf 'ppc|powerpc'                 PowerPC                ELF32    big      -
    elf mips64el                      'MIPS R3000'           ELF64    little   -
    elf mips64                        'MIPS R3000'           ELF64    compiler -
    elf mipsel                        'MIPS R3000'           ELF32    little   -
    elf mips                          'MIPS R3000'           ELF32    compiler -
    elf loongarch64                   'LoongArch|<unknown>: 0x102' \
        ELF64 little -
    elf sparc64                       'Sparc v9'             ELF64    big      -
    elf alpha                         Alpha                  ELF64    little   -
    elf m68k                          MC68000                ELF32    big      -
    elf sh4                           'Renesas / SuperH SH'  ELF32    little   -
    elf 'parisc|parisc64'             HPPA                   ELF32    big      -
    elf ia64                          'Intel IA-64'          ELF64    little   -
    #   processors                    CPU type  signed
    macho arm64                       ARM64     signed
    macho x86_64                      X86_64    -
    #   processors                    PE format                      magic
    pe 'x86|X86|i386|i486|i586|i686'  'pei-i386|coff-i386'           '010b[[:space:]]+\(PE32\)'
    pe 'AMD64|x86_64|amd64'           'pei-x86-64|coff-x86-64'       '020b[[:space:]]+\(PE32\+\)'
    pe 'ARM64|aarch64|arm64'          'pei-aarch64-little|coff-arm64' '020b[[:space:]]+\(PE32\+\)'
}

format=${1-}
if [ "$format" = --list ]; then
    elf() { lines "$1" | tr '|' '\n' | sed 's/^/elf /'; }
    macho() { lines "$1" | tr '|' '\n' | sed 's/^/macho /'; }
    pe() { :; }
    machines
    exit 0
fi
case $format in
    elf | elf-static | elf-static-fixed) [ $# -ge 6 ] && [ $# -le 7 ] ;;
    machine) [ $# -eq 5 ] ;;
    macho | pe | wasm) [ $# -eq 5 ] || { [ $# -eq 4 ] && [ "$format" != macho ]; } ;;
    *) false ;;
esac || usage_lines
arch=$2
case $format in
    elf* | machine)
        order=${3%%-*} bits=${3#*-}
        float=${bits#*-} bits=${bits%%-*}
        tool=$4 file=$5 bare=${6-} fortified=${7-} ;;
    macho) min_os=$3 tool=$4 file=$5 ;;
    *) tool=$3 file=$4 ;;
esac

# ARCH's row of the format that FILE has; the machine check reads a
# Mach-O file as such, anything else as ELF.
case $format in
    elf*) want_row=elf ;;
    machine)
        want_row=elf
        [ "$(od -An -tx1 -N4 "$file" | tr -d ' \n')" = cffaedfe ] && want_row=macho
        ;;
    *) want_row=$format ;;
esac
named() {
    [ "$want_row" = "$1" ] || return 1
    case "|$2|" in *"|$arch|"*) return 0 ;; esac
    return 1
}
row='' machine='' class='' data='' float_abi='' cpu='' signed='' pe_format='' pe_magic=''
elf() {
    named elf "$1" && row=elf machine=$2 class=$3 data=$4 float_abi=$5
    return 0
}
macho() {
    named macho "$1" && row=macho cpu=$2 signed=$3
    return 0
}
pe() {
    named pe "$1" && row=pe pe_format=$2 pe_magic=$3
    return 0
}
machines
if [ "$want_row" != wasm ] && [ "$row" != "$want_row" ]; then
    setup_error "linkage.sh knows no $want_row machine '$arch': give it a row in its table"
fi
# What the compiler decides, where the name does not.
if [ "$row" = elf ]; then
    case $order/$bits/$float in
        little/32/hard | little/32/soft | little/64/hard | little/64/soft) ;;
        big/32/hard | big/32/soft | big/64/hard | big/64/soft) ;;
        *) usage_lines ;;
    esac
    [ "$class" = compiler ] && class=ELF$bits
    [ "$data" = compiler ] && data=$order
    [ "$float_abi" = compiler ] && float_abi=$float
fi

# elf_machine: the checks of the table's row on an ELF dump.
elf_machine() {
    has "^ +Machine: +($machine)\$" "not an ELF file for $arch (machine ${machine%%|*})"
    has "^ +Class: +$class\$" "not an $class file, as $arch's are"
    has "^ +Data: +2's complement, $data endian\$" "not $data-endian, as $arch is here"
    if [ "$float_abi" != - ]; then
        has "^ +Flags: .*, $float_abi-float ABI" "not of the $float_abi-float ABI, as the compiler's"
    fi
}
# macho_machine: the checks of the table's row on a Mach-O dump.
macho_machine() {
    has "^MH_MAGIC_64 +$cpu " "not a 64-bit Mach-O file for $arch (CPU type $cpu)"
}

if [ "$format" = machine ]; then
    if [ "$row" = macho ]; then
        dump=$("$tool" --macho --private-headers "$file") || setup_error "$tool cannot read $file"
        macho_machine
    else
        dump=$("$tool" -h "$file") || setup_error "$tool cannot read $file"
        elf_machine
    fi
    finish
fi

case $format in
    elf | elf-static | elf-static-fixed)
        # needed_of DUMP, interp_of DUMP: the libraries that the dump's file
        # needs, one a line, and its program interpreter.
        needed_of() { lines "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p'; }
        interp_of() { lines "$1" | sed -n 's/.*program interpreter: \(.*\)\]$/\1/p'; }
        dump=$("$tool" -W -h -l -d --dyn-syms --syms "$file") ||
            setup_error "$tool cannot read $file"
        elf_machine
        has '^ +GNU_RELRO ' "no GNU_RELRO segment"
        if [ "$format" = elf-static-fixed ]; then
            has '^ +Type: +EXEC ' "not a fixed-address executable (ELF type is not EXEC)"
        else
            has '^ +Type: +DYN ' "not position-independent (ELF type is not DYN)"
            has '\(FLAGS_1\) .*[: ]PIE( |$)' "no PIE flag in FLAGS_1"
            has '\(FLAGS\) .*[: ]BIND_NOW( |$)|\(FLAGS_1\) .*[: ]NOW( |$)' \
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
            case $want in
                *'
'*) several=yes ;;
                *) several=no ;;
            esac
            if [ "$several" = yes ] || [ -z "$want" ] || [ -z "$want_interp" ]; then
                fail "a program built the same way that does nothing needs '$(lines "$want" |
                    tr '\n' ' ')' through '$want_interp', not one library"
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
    macho)
        dump=$("$tool" --macho --private-headers "$file") || setup_error "$tool cannot read $file"
        macho_machine
        has "^MH_MAGIC_64 +[^ ]+ +[^ ]+ +[^ ]+ +EXECUTE .* PIE( |\$)" \
            "not a position-independent executable (no PIE flag)"
        # The libraries that it loads, and where its loader and its oldest
        # macOS are named.
        needed=$(awk '/^ +cmd LC_(LOAD|LOAD_WEAK|REEXPORT|LAZY_LOAD|LOAD_UPWARD)_DYLIB$/ { lib = 1; next }
            lib && $1 == "name" { print $2; lib = 0 }' <<EOF
$dump
EOF
)
        want=/usr/lib/libSystem.B.dylib needs=libSystem
        interp=$(awk '/^ +cmd LC_LOAD_DYLINKER$/ { on = 1; next }
            on && $1 == "name" { print $2; exit }' <<EOF
$dump
EOF
)
        [ "$interp" = /usr/lib/dyld ] || fail "its loader is '${interp:-none}', not /usr/lib/dyld"
        minos=$(awk '/^ +cmd LC_BUILD_VERSION$/ { on = 1; next }
            on && $1 == "minos" { print $2; exit }
            /^ +cmd LC_VERSION_MIN_MACOSX$/ { old = 1; next }
            old && $1 == "version" { print $2; exit }' <<EOF
$dump
EOF
)
        [ "$minos" = "$min_os" ] || fail "it is for macOS ${minos:-of no version} and later, not $min_os"
        if [ "$signed" = signed ]; then
            need "${PYTHON3:-python3}" python3
            "${PYTHON3:-python3}" "$here/macho-signature.py" "$file"
            case $? in
                0) ;;
                1) fail "macOS would not run it: its ad hoc signature is not whole" ;;
                *) setup_error "macho-signature.py cannot read $file" ;;
            esac
        fi
        echo "linkage: a Mach-O program for $arch, macOS $minos and later, loading $needed"
        ;;
    pe)
        dump=$("$tool" -p "$file") || setup_error "$tool cannot read $file"
        needed=$(lines "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort)
        want='KERNEL32.dll
msvcrt.dll'
        has "file format ($pe_format)\$" "not a $pe_format file"
        has "^Magic[[:space:]]+$pe_magic\$" "not the PE kind for $arch"
        has '^Subsystem[[:space:]]+00000003[[:space:]]+\(Windows CUI\)$' \
            "not a console program"
        # binutils and LLVM name the last one differently.
        for flag in DYNAMIC_BASE NX_COMPAT 'TERMINAL_SERVICE_AWARE|TERMINAL_SERVER_AWARE'; do
            has "^[[:space:]]+($flag)\$" "DllCharacteristics lack ${flag%|*}"
        done
        # The names that the import table takes from msvcrt.dll.
        from_msvcrt=$(awk '
            /^[[:space:]]*DLL Name: / { dll = $3; next }
            /^[[:space:]]*$/ { dll = "" }
            dll == "msvcrt.dll" && $1 ~ /^[0-9a-f]+$/ { print $NF }' <<EOF
$dump
EOF
)
        for fn in puts printf; do
            lines "$from_msvcrt" | grep -qx "$fn" ||
                fail "$fn is not imported from msvcrt.dll"
        done
        ;;
    wasm)
        dump=$("$tool" -x "$file") || setup_error "$tool cannot read $file"
        has '^ - func\[[0-9]+\] .*<- wasi_snapshot_preview1\.' "imports no WASI function"
        has '^ - func\[[0-9]+\] <[^>]*> -> "_start"$' "exports no _start"
        # Every import: a function of WASI preview 1.
        needed=$(lines "$dump" | sed -n 's/^ - .* <- \([^ ]*\)$/\1/p' |
            grep -v '^wasi_snapshot_preview1\.' | sort -u)
        want='' needs='WASI preview 1'
        echo "linkage: imports $(lines "$dump" | grep -c ' <- wasi_snapshot_preview1\.')" \
            "functions of WASI preview 1"
        ;;
    *)
        usage_lines
        ;;
esac

if [ "$needed" != "$want" ]; then
    fail "needs more than ${needs:-the C library}:"
    lines "${want:-nothing}" | awk '{ print "  want: " $0 }' >&2
    lines "${needed:-nothing}" | awk '{ print "  got:  " $0 }' >&2
fi

finish
