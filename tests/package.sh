#!/usr/bin/env bash
# Makes the package of a build with cpack, in a scratch folder, and checks
# it as someone who installs it would find it.
#
#   package.sh deb BUILD READELF       the .deb: its fields, its files, and
#                                      the program run from it unpacked
#   package.sh lintian BUILD READELF   lintian finds nothing beyond the two
#                                      things that the project has not got
#   package.sh zip BUILD OBJDUMP EMULATOR...
#                                      the Windows .zip: its files, and the
#                                      program run from it unpacked
#
# Exit status: 0 passed, 1 failed, 2 set-up error, 77 a tool is missing.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/harness.sh"

if [ $# -lt 3 ]; then
    echo "usage: package.sh deb|lintian|zip BUILD TOOL [EMULATOR...]" >&2
    exit 2
fi
kind=$1 build=$2 tool=$3 name=package.$1
shift 3
emulator=("$@")

need() {
    command -v "$1" >/dev/null || cannot_run "$1 is not installed (Debian: $2)"
}

case $kind in
    deb) need dpkg-shlibdeps dpkg-dev ;;
    lintian) need dpkg-shlibdeps dpkg-dev; need lintian lintian ;;
    zip) need unzip unzip ;;
    *) echo "package.sh: deb, lintian or zip, not '$kind'" >&2; exit 2 ;;
esac
[ "$kind" = zip ] && generator=ZIP || generator=DEB

tmp=$(mktemp -d) || exit 2
trap 'rm -rf "$tmp"' EXIT
if ! cpack -G "$generator" --config "$build/CPackConfig.cmake" -B "$tmp/out" \
    >"$tmp/cpack.log" 2>&1; then
    cat "$tmp/cpack.log" >&2
    fail "cpack could not make the package"
    exit 1
fi
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' \
    "$build/CPackConfig.cmake")

# run_unpacked PROGRAM: the unpacked program must do what it does built.
run_unpacked() {
    local numbers="111122 222222 333344" eol=lf
    [ "$kind" = zip ] && eol=crlf
    "$BASH" "$here/run-case.sh" to-file "$eol" "$numbers" \
        "${emulator[@]}" "$1" || fail "the program unpacked from it fails"
}

case $kind in
    deb | lintian)
        arch=$(dpkg --print-architecture)
        deb=$tmp/out/tolva-hello_${version}_$arch.deb
        if [ ! -f "$deb" ]; then
            fail "no $(basename "$deb"); cpack made:"
            ls "$tmp/out" >&2
            exit 1
        fi
        ;;
esac

case $kind in
    deb)
        field() { dpkg-deb -f "$deb" "$1"; }
        [ "$(field Package)" = tolva-hello ] || fail "Package is not tolva-hello"
        [ "$(field Version)" = "$version" ] || fail "Version is not $version"
        [ "$(field Architecture)" = "$arch" ] || fail "Architecture is not $arch"
        [ "$(field Section)" = utils ] || fail "Section is not utils"
        field Maintainer | grep -Eq '^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$' ||
            fail "Maintainer is not a name and an address"
        # Found by dpkg-shlibdeps: the package that holds the C library,
        # whatever it is called here (libc6, libc6.1, libc0.3), at the
        # version that the program's symbols need, and nothing else.
        dpkg-deb -x "$deb" "$tmp/root" || exit 2
        needed=$("$tool" -d "$tmp/root/usr/bin/tolva-hello" |
            sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
        multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null)
        libc=''
        for dir in /lib /usr/lib; do
            libc=$(dpkg-query -S "$dir/$multiarch/$needed" 2>/dev/null |
                sed -n '1s/[:,].*//p')
            [ -n "$libc" ] && break
        done
        if [ -z "$libc" ]; then
            setup_error "no package here holds '$needed', which the program needs"
        fi
        field Depends | grep -Eq "^${libc//./\\.} \\(>= [0-9][0-9.]*\\)\$" ||
            fail "Depends is not $libc (>= VERSION): '$(field Depends)'"
        [ "$(field Description | sed -n '2,$p' | wc -l)" -ge 2 ] ||
            fail "Description has no extended description"

        # Its files: the program, stripped, and the manual page compressed
        # as Debian compresses pages (gzip -9n: no name, no time stamp).
        dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $NF }' >"$tmp/files"
        printf '%s\n' '-rwxr-xr-x ./usr/bin/tolva-hello' \
            '-rw-r--r-- ./usr/share/man/man1/tolva-hello.1.gz' >"$tmp/want"
        if ! cmp -s "$tmp/want" "$tmp/files"; then
            fail "its files are not the program and its manual page:"
            diff "$tmp/want" "$tmp/files" >&2
        fi
        "$tool" -S "$tmp/root/usr/bin/tolva-hello" | grep -q '\.symtab' &&
            fail "the program is not stripped"
        page=$tmp/root/usr/share/man/man1/tolva-hello.1.gz
        # gzip's header: flags, the time stamp (4 bytes), then 2 for -9.
        header=$(od -An -tx1 -j3 -N6 "$page" | tr -d ' \n')
        [ "$header" = 000000000002 ] ||
            fail "the manual page is not compressed with gzip -9n ($header)"
        gzip -dc "$page" | grep -q '^\.Dt TOLVA-HELLO 1$' ||
            fail "the manual page is not tolva-hello(1)"
        run_unpacked "$tmp/root/usr/bin/tolva-hello"
        ;;
    lintian)
        # The project has chosen no licence yet, and its changelog is not in
        # Debian's format: those two are known and accepted.
        # With --fail-on none, lintian fails only when it cannot run.
        # Its scratch files stay in this test's own folder.
        mkdir "$tmp/lintian.tmp" || exit 2
        if ! TMPDIR=$tmp/lintian.tmp lintian --allow-root --no-cfg \
            --fail-on none "$deb" >"$tmp/lintian" 2>&1; then
            cat "$tmp/lintian" >&2
            setup_error "lintian could not run"
        fi
        cat "$tmp/lintian"
        grep -E '^[EW]: ' "$tmp/lintian" |
            grep -Ev '^E: tolva-hello: (no-copyright-file|no-changelog)( |$)' \
                >"$tmp/findings"
        if [ -s "$tmp/findings" ]; then
            fail "lintian finds more than the two known tags:"
            cat "$tmp/findings" >&2
        fi
        ;;
    zip)
        zip=$(ls "$tmp"/out/tolva-hello-"$version"-win*.zip 2>/dev/null)
        if [ "$(wc -w <<<"$zip")" -ne 1 ]; then
            fail "not one tolva-hello-$version-win*.zip; cpack made:"
            ls "$tmp/out" >&2
            exit 1
        fi
        top=$(basename "$zip" .zip)
        unzip -Z1 "$zip" | grep -v '/$' >"$tmp/files"
        echo "$top/bin/tolva-hello.exe" >"$tmp/want"
        if ! cmp -s "$tmp/want" "$tmp/files"; then
            fail "its files are not the program alone:"
            diff "$tmp/want" "$tmp/files" >&2
        fi
        unzip -q "$zip" -d "$tmp/root" || exit 2
        exe=$tmp/root/$top/bin/tolva-hello.exe
        "$tool" -f "$exe" | grep -q HAS_SYMS && fail "the program is not stripped"
        size=$(wc -c <"$exe")
        [ "$size" -le 20480 ] || fail "the program is $size bytes, over 20 KiB"
        run_unpacked "$exe"
        ;;
esac

exit "$failed"
