#!/bin/sh
# SPDX-License-Identifier: MIT
#
# Makes the package of a build with cpack, in a scratch folder, and checks
# it as someone who installs it would find it.
#
#   package.sh deb BUILD WANT READELF       the .deb: its fields, its files,
#                                           and the program run from it
#                                           unpacked
#   package.sh lintian BUILD WANT READELF   lintian finds nothing at all
#   package.sh rpm BUILD WANT READELF       the .rpm: its tags, its files,
#                                           and the program run from it
#                                           installed into an empty root
#   package.sh rpmlint BUILD WANT READELF   rpmlint, with the project's
#                                           settings (tests/rpmlint.toml),
#                                           finds nothing, and finds the
#                                           error planted in a copy of them
#   package.sh zip BUILD WANT OBJDUMP EMULATOR...
#                                           the Windows .zip: its files, the
#                                           text files that Windows opens,
#                                           and the program run from it
#                                           unpacked
#
# WANT is a file of the exact bytes that the program must write, and
# TOLVA_HELLO_VERSION the project's version. The exit statuses are the
# harness's (tests/harness.sh).
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/harness.sh"

if [ $# -lt 4 ]; then
    usage "package.sh deb|lintian|rpm|rpmlint|zip BUILD WANT TOOL [EMULATOR...]"
fi
kind=$1 build=$2 want=$3 tool=$4 name=package.$1
# What is left of the arguments, "$@", is the emulator, for the whole script.
shift 4
version=${TOLVA_HELLO_VERSION-}
[ -n "$version" ] || setup_error "TOLVA_HELLO_VERSION, the project's version, is not set"

case $kind in
    deb) generator=DEB ;;
    lintian) need lintian lintian; need_gnu_xargs lintian; generator=DEB ;;
    rpm) generator=RPM ;;
    rpmlint) need rpmlint rpmlint; generator=RPM ;;
    zip) need unzip unzip; generator=ZIP ;;
    *) usage "package.sh deb|lintian|rpm|rpmlint|zip BUILD WANT TOOL [EMULATOR...]" ;;
esac
need_generator "$generator"

scratch
# rpm and rpmbuild keep a database of their own in HOME, and every tool
# its scratch files in this test's own folder. The program runs unpacked
# in the build folder, where programs can run whatever TMPDIR is.
own_home_and_tmp
case $kind in
    deb | rpm | zip) runnable_scratch "$build" && root=$run/root ;;
esac
if ! "$cpack" -G "$generator" --config "$build/CPackConfig.cmake" -B "$tmp/out" \
    >"$tmp/cpack.log" 2>&1; then
    cat "$tmp/cpack.log" >&2
    fail "cpack could not make the package"
    finish
fi

# one_file PATH WHAT: PATH must be the package that cpack made.
one_file() {
    [ -f "$1" ] && return 0
    fail "no $(basename "$1"); cpack made:"
    ls "$tmp/out" >&2
    finish
}
# run_unpacked PROGRAM EMULATOR...: the unpacked program must do what it
# does built. The runner's skip or set-up error is this test's too, where
# no fault was found before it.
run_unpacked() {
    unpacked=$1
    shift
    run_py run to-file "$want" "$@" "$unpacked"
    run_status=$?
    case $run_status in
        0) ;;
        1) fail "the program unpacked from it fails" ;;
        *) [ "$failed" -eq 0 ] || finish; exit "$run_status" ;;
    esac
}
# files_are LISTING WHAT PATH...: the listing must be exactly the paths.
files_are() {
    listing=$1 what=$2
    shift 2
    printf '%s\n' "$@" >"$tmp/want-files"
    if ! cmp -s "$tmp/want-files" "$listing"; then
        fail "its files are not $what:"
        diff "$tmp/want-files" "$listing" >&2
    fi
}
# read_program FILE OPTION...: what TOOL (readelf, objdump) says of the
# packaged program, in headers. A program that is not there, or that the
# tool cannot read, is the package's fault; a tool that is not there is
# the harness's, never a stripped program or one that needs nothing.
read_program() {
    [ -f "$1" ] || { fail "the package holds no $1"; finish; }
    command -v "$tool" >/dev/null || setup_error "there is no $tool to read the program with"
    read_file=$1
    shift
    headers=$("$tool" "$@" "$read_file" 2>&1) ||
        { fail "$tool cannot read the program: $headers"; finish; }
}
# not_stripped FILE: the program carries a symbol table.
not_stripped() {
    read_program "$1" -S
    printf '%s\n' "$headers" | grep -q '\.symtab'
}

case $kind in
    deb | lintian)
        gnu_tar_first
        # dpkg-deb DEB-ARG...: dpkg-deb, with GNU tar.
        deb_of() { PATH=$gnu:$PATH dpkg-deb "$@"; }
        arch=$(dpkg --print-architecture)
        deb=$tmp/out/tolva-hello_${version}_$arch.deb
        one_file "$deb"
        ;;
    rpm | rpmlint)
        rpm=$(ls "$tmp"/out/tolva-hello-"$version"-1.*.rpm 2>/dev/null)
        one_file "${rpm:-$tmp/out/tolva-hello-$version-1.ARCH.rpm}"
        ;;
esac

case $kind in
    deb)
        field() { deb_of -f "$deb" "$1"; }
        [ "$(field Package)" = tolva-hello ] || fail "Package is not tolva-hello"
        [ "$(field Version)" = "$version" ] || fail "Version is not $version"
        [ "$(field Architecture)" = "$arch" ] || fail "Architecture is not $arch"
        [ "$(field Section)" = utils ] || fail "Section is not utils"
        field Maintainer | grep -Eq '^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$' ||
            fail "Maintainer is not a name and an address"
        # Found by dpkg-shlibdeps: the package that holds the C library,
        # whatever it is called here (libc6, libc6.1, libc0.3), at the
        # version that the program's symbols need, and nothing else.
        deb_of -x "$deb" "$root" || setup_error "dpkg-deb cannot unpack it"
        read_program "$root/usr/bin/tolva-hello" -d
        needed=$(printf '%s\n' "$headers" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
        if [ -z "$needed" ]; then
            fail "the program needs no shared library, not even the C library"
        else
            multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null)
            libc=''
            for dir in /lib /usr/lib; do
                libc=$(dpkg-query -S "$dir/$multiarch/$needed" 2>/dev/null |
                    sed -n '1s/[:,].*//p')
                [ -n "$libc" ] && break
            done
            [ -n "$libc" ] ||
                setup_error "no package here holds '$needed', which the program needs"
            libc_re=$(printf '%s\n' "$libc" | sed 's/\./\\./g')
            field Depends | grep -Eq "^$libc_re \\(>= [0-9][0-9.]*\\)\$" ||
                fail "Depends is not $libc (>= VERSION): '$(field Depends)'"
        fi
        [ "$(field Description | sed -n '2,$p' | wc -l)" -ge 2 ] ||
            fail "Description has no extended description"

        # Its files: the program, stripped; the manual page and the
        # changelog compressed as Debian compresses them (gzip -9n: no name,
        # no time stamp); the copyright file. Every folder is 755.
        deb_of -c "$deb" >"$tmp/listing"
        awk '$1 !~ /^d/ { print $1, $2, $NF }' "$tmp/listing" >"$tmp/files"
        files_are "$tmp/files" "the program, its manual page and its documents" \
            '-rwxr-xr-x root/root ./usr/bin/tolva-hello' \
            '-rw-r--r-- root/root ./usr/share/doc/tolva-hello/changelog.gz' \
            '-rw-r--r-- root/root ./usr/share/doc/tolva-hello/copyright' \
            '-rw-r--r-- root/root ./usr/share/man/man1/tolva-hello.1.gz'
        awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" { print }' "$tmp/listing" >"$tmp/dirs"
        [ -s "$tmp/dirs" ] && fail "folders that are not 755: $(cat "$tmp/dirs")"
        not_stripped "$root/usr/bin/tolva-hello" && fail "the program is not stripped"
        doc=$root/usr/share
        # gzip's header: flags (no name) and the time stamp (4 bytes), all
        # 0, then the extra flags, as the build's gzip writes them for -9:
        # 2 where it marks the best compression (GNU's), 0 where it marks
        # nothing (BusyBox's).
        gzip=$(sed -n 's/^GZIP:FILEPATH=//p' "$build/CMakeCache.txt")
        nine=$(printf 'x\n' | "${gzip:-gzip}" -9n | od -An -tx1 -j3 -N6 | tr -d ' \n')
        case $nine in
            0000000000??) ;;
            *) setup_error "the build's gzip (${gzip:-gzip}) -9n writes a name or a time ($nine)" ;;
        esac
        for page in man/man1/tolva-hello.1.gz doc/tolva-hello/changelog.gz; do
            header=$(od -An -tx1 -j3 -N6 "$doc/$page" | tr -d ' \n')
            [ "$header" = "$nine" ] ||
                fail "$page is not compressed with gzip -9n ($header, not $nine)"
        done
        gzip -dc "$doc/man/man1/tolva-hello.1.gz" | grep -q '^\.Dt TOLVA-HELLO 1$' ||
            fail "the manual page is not tolva-hello(1)"
        grep -q '^License: MIT$' "$doc/doc/tolva-hello/copyright" ||
            fail "the copyright file does not give the MIT licence"
        run_unpacked "$root/usr/bin/tolva-hello" "$@"
        ;;
    lintian)
        # With --fail-on none, lintian fails only when it cannot run. Its
        # scratch files stay in this test's own folder.
        mkdir "$tmp/lintian.tmp" || setup_error "cannot make lintian's folder"
        if ! TMPDIR=$tmp/lintian.tmp lintian --allow-root --no-cfg \
            --fail-on none "$deb" >"$tmp/lintian" 2>&1; then
            cat "$tmp/lintian" >&2
            setup_error "lintian could not run"
        fi
        cat "$tmp/lintian"
        if grep -Eq '^[EW]: ' "$tmp/lintian"; then
            fail "lintian finds errors or warnings"
        fi
        ;;
    rpm)
        # rpm's own error, where a query fails, stands above the fault.
        rpm_qp() {
            "$rpm_tool" -qp "$@" "$rpm" 2>"$tmp/rpm.err" ||
                printf '%s: rpm -qp %s fails: %s\n' "$name" "$*" "$(cat "$tmp/rpm.err")" >&2
        }
        query() { rpm_qp --queryformat "$1"; }
        [ "$(query '%{NAME} %{VERSION} %{RELEASE}')" = "tolva-hello $version 1" ] ||
            fail "not tolva-hello $version, release 1: $(query '%{NAME} %{VERSION} %{RELEASE}')"
        [ "$(query '%{LICENSE}')" = MIT ] || fail "its License is not MIT"
        [ -n "$(query '%{SUMMARY}')" ] || fail "it has no Summary"
        [ "$(rpm_qp --licensefiles)" = \
            /usr/share/licenses/tolva-hello/LICENSE ] ||
            fail "its licence file is not marked as the %license"
        [ "$(query '%{DESCRIPTION}' | wc -l)" -ge 2 ] || fail "it has no description"
        # Its changelog is NEWS, newest first: each entry under the day and
        # the name of its trailer and its version, release 1, each item a
        # "- " line and its further lines indented by two.
        awk '/^[a-z0-9][a-z0-9.+-]* \(/ { version = $2; gsub(/[()]/, "", version); next }
            /^  \* / { items = items "- " substr($0, 5) "\n"; next }
            /^    / { items = items "  " substr($0, 5) "\n"; next }
            /^ -- / {
                split($0, part, "  ")
                split(part[2], day, /[ ,]+/)
                printf "* %s %s %02d %s %s - %s-1\n%s", day[1], day[3], day[2], day[4],
                    substr(part[1], 5), version, items
                items = ""
            }' "$here/../NEWS" >"$tmp/changelog.want"
        LC_ALL=C "$rpm_tool" -qp --changelog "$rpm" 2>/dev/null | grep -v '^$' >"$tmp/changelog"
        [ -s "$tmp/changelog.want" ] || setup_error "NEWS has no entry"
        cmp -s "$tmp/changelog.want" "$tmp/changelog" ||
            fail "its changelog is not NEWS's: $(diff "$tmp/changelog.want" "$tmp/changelog" | head -n 5)"
        # The glibc that the README names for the released .rpm, which is
        # made on the published Debian release, is the one that its symbols
        # need; one built on an older glibc may need less.
        floor=$(rpm_qp --requires |
            sed -n 's/^libc\.so\.6(GLIBC_\([0-9.]*\)).*/\1/p' | by_version | tail -n 1)
        [ -n "$floor" ] || fail "it requires no versioned glibc"
        named=$(grep -F '.rpm`' "$here/../README.md" | sed -n 's/.*glibc \([0-9.]*\) or later.*/\1/p')
        here_glibc=$(getconf GNU_LIBC_VERSION 2>/dev/null | sed -n 's/^glibc //p')
        if [ -z "$named" ]; then
            fail "README.md's row for the .rpm names no glibc"
        elif [ "$(printf '%s\n' "$named" "$here_glibc" | by_version | head -n 1)" = "$named" ]; then
            [ "$floor" = "$named" ] ||
                fail "README.md's row for the .rpm names glibc $named, not $floor, which it needs"
        elif [ "$(printf '%s\n' "$named" "$floor" | by_version | tail -n 1)" != "$named" ]; then
            fail "it needs glibc $floor, later than the $named that README.md's row names"
        fi
        query '[%{FILEMODES:perms} %{FILEUSERNAME}:%{FILEGROUPNAME} %{FILENAMES}\n]' |
            sort -k3 >"$tmp/files"
        files_are "$tmp/files" "the program, its manual page and its licence" \
            '-rwxr-xr-x root:root /usr/bin/tolva-hello' \
            'drwxr-xr-x root:root /usr/share/licenses/tolva-hello' \
            '-rw-r--r-- root:root /usr/share/licenses/tolva-hello/LICENSE' \
            '-rw-r--r-- root:root /usr/share/man/man1/tolva-hello.1.gz'
        # No scriptlet says anything; CPack 3.18 writes empty ones, which
        # rpm would start a /bin/sh for, and the empty root has none.
        if rpm_qp --scripts | grep -Ev '^[a-z]+ program: /bin/sh$' | grep -q .; then
            fail "it carries scriptlets: $(rpm_qp --scripts | head -n 5)"
        fi
        # rpm 4.20 (Debian 13's) enters its --root with chroot(2); rpm
        # 4.18 needs no chroot.
        as_namespace_root
        # shellcheck disable=SC2086 # as_root is words, or none
        $as_root "$rpm_tool" --root "$root" --initdb 2>"$tmp/rpm.log" &&
            $as_root "$rpm_tool" --root "$root" --nodeps --noscripts -i "$rpm" 2>>"$tmp/rpm.log" ||
            setup_error "rpm could not install it into an empty root" "$tmp/rpm.log"
        not_stripped "$root/usr/bin/tolva-hello" && fail "the program is not stripped"
        run_unpacked "$root/usr/bin/tolva-hello" "$@"
        ;;
    rpmlint)
        # The project's settings mend what Debian's defaults get wrong for a
        # package of another distribution, and filter what they say of
        # them (tests/rpmlint.toml).
        # lint_with SETTINGS: rpmlint's report on the package in
        # $tmp/rpmlint, and what it finds, one a line, in $tmp/found. It
        # ran if it wrote its summary, which rpmlint 2.4 starts at the
        # line's start and 2.7 after a space.
        lint_with() {
            XDG_CONFIG_HOME=$tmp rpmlint --config "$1" "$rpm" >"$tmp/rpmlint" 2>&1
            linted=$?
            summary=$(grep -E '^ *[0-9]+ packages and [0-9]+ specfiles checked' "$tmp/rpmlint") || {
                cat "$tmp/rpmlint" >&2
                setup_error "rpmlint could not run (status $linted)"
            }
            grep -E ': [EW]: ' "$tmp/rpmlint" >"$tmp/found"
        }
        lint_with "$here/rpmlint.toml"
        cat "$tmp/rpmlint"
        if [ -s "$tmp/found" ]; then
            fail "rpmlint finds: $(cat "$tmp/found")"
        elif [ "$linted" -ne 0 ] || ! printf '%s\n' "$summary" | grep -q ' 0 errors, 0 warnings'; then
            fail "rpmlint ends with status $linted and says: ${summary# *}"
        fi
        # Its report is read as this rpmlint writes it: with the filter of
        # no-signature taken out of the settings, the unsigned package is an
        # error, which must be found and named.
        sed 's/"no-signature", //' "$here/rpmlint.toml" >"$tmp/planted.toml" ||
            setup_error "cannot plant the error"
        lint_with "$tmp/planted.toml"
        if [ "$linted" -eq 0 ] || ! grep -q ': E: no-signature' "$tmp/found"; then
            cat "$tmp/rpmlint" >&2
            fail "a planted no-signature error is not read as one (status $linted)"
        fi
        ;;
    zip)
        zip=$(ls "$tmp"/out/tolva-hello-"$version"-win*.zip 2>/dev/null)
        if [ "$(printf '%s\n' "$zip" | grep -c .)" -ne 1 ]; then
            fail "not one tolva-hello-$version-win*.zip; cpack made:"
            ls "$tmp/out" >&2
            finish
        fi
        top=$(basename "$zip" .zip)
        unzip -Z1 "$zip" | grep -v '/$' | sort >"$tmp/files"
        files_are "$tmp/files" "the program, its licence, its notices and README" \
            "$top/LICENSE.libgcc.txt" "$top/LICENSE.mingw-w64.txt" "$top/LICENSE.txt" \
            "$top/NEWS.txt" "$top/README.txt" "$top/bin/tolva-hello.exe"
        # Whatever the builder's umask: every folder 755, every file 644 or
        # 755.
        unzip -Z "$zip" | awk '$2 ~ /^[0-9.]+$/ && $3 == "unx" &&
            !($1 == "drwxr-xr-x" || $1 == "-rw-r--r--" || $1 == "-rwxr-xr-x") { print $1, $NF }' \
            >"$tmp/modes"
        [ -s "$tmp/modes" ] && fail "entries of other modes: $(cat "$tmp/modes")"
        unzip -q "$zip" -d "$root" || setup_error "unzip cannot unpack it"
        # The text files, as Notepad shows them: every line ends in CR LF;
        # the licence and NEWS are the tree's, line for line. The files
        # that README.txt names are there.
        cr=$(printf '\r')
        for text in "$root/$top"/*.txt; do
            grep -qv "$cr\$" "$text" && fail "${text##*/} has lines that do not end in CR LF"
        done
        for file in LICENSE NEWS; do
            awk '{ printf "%s\r\n", $0 }' "$here/../$file" | cmp -s - "$root/$top/$file.txt" ||
                fail "$file.txt is not the tree's $file"
        done
        # The words that name a .txt file, but on the lines of a command
        # that writes one (> FILE, Out-File FILE): those the user makes.
        grep -v -e '>' -e 'Out-File' "$root/$top/README.txt" |
            tr -c 'A-Za-z0-9.-' '\n' | sed 's/^[.-]*//; s/\.*$//' |
            grep '\.txt$' | sort -u |
            while IFS= read -r named; do
                [ -f "$root/$top/$named" ] || echo "$named"
            done >"$tmp/missing"
        [ -s "$tmp/missing" ] && fail "README.txt names what the zip lacks: $(tr '\n' ' ' <"$tmp/missing")"
        # Read on Windows, no notice may send the reader to a file of
        # this system's.
        find "$root/$top" -type f ! -name tolva-hello.exe \
            -exec grep -lE '/usr/(share|lib)/' {} + >"$tmp/pointers"
        if [ -s "$tmp/pointers" ]; then
            fail "files point to what Windows does not have: $(tr '\n' ' ' <"$tmp/pointers")"
        fi
        exe=$root/$top/bin/tolva-hello.exe
        read_program "$exe" -f
        printf '%s\n' "$headers" | grep -q HAS_SYMS && fail "the program is not stripped"
        size=$(wc -c <"$exe")
        [ "$size" -le 20480 ] || fail "the program is $size bytes, over 20 KiB"
        run_unpacked "$exe" "$@"
        ;;
esac

finish
