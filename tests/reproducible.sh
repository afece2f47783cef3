#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Builds the tree twice, copied into two folders of different paths, one
# build after the other, and compares the results byte for byte: the
# executable, its stripped install, and the packages when asked for.
#
#   reproducible.sh SOURCE BUILD GENERATORS|none CMAKE-ARG...
#
# SOURCE is the tree; BUILD is a build folder to leave out of the copies.
# The CMAKE-ARGs configure both builds alike. The builds and their stripped
# installs run without SOURCE_DATE_EPOCH, seconds apart: neither the
# executable nor its strip may depend on the time at all (MinGW's strip
# would write it into the .exe). The packages are made with one
# SOURCE_DATE_EPOCH for both, as reproducible-build practice sets it: CPack
# stamps the package's members.
#
# The exit statuses are the harness's (tests/harness.sh).
set -u
name=reproducible
. "$(dirname "$0")/harness.sh"

if [ $# -lt 3 ]; then
    usage "reproducible.sh SOURCE BUILD GENERATORS|none CMAKE-ARG..."
fi
source=$(cd "$1" && pwd) build=$2 pack=$3
shift 3

scratch
# rpm and rpmbuild keep a database of their own in HOME.
export HOME=$tmp/home
mkdir "$HOME" || setup_error "cannot make a HOME"
unset SOURCE_DATE_EPOCH
epoch=1700000000

# Folders that differ in name and length; the build folder lies inside the
# tree in one and outside it in the other.
trees=("$tmp/a/src" "$tmp/another-folder/with/a/longer/path/tolva-hello")
builds=("${trees[0]}/build/x" "$tmp/elsewhere/build-two")
excludes=(--exclude=./.git --exclude=./build)
case $build in
    "$source"/*) excludes+=(--exclude="./${build#"$source"/}") ;;
esac

for i in 0 1; do
    tree=${trees[$i]} out=${builds[$i]} log=$tmp/log.$i
    [ "$i" -eq 1 ] && sleep 1 # a later second than the first build
    mkdir -p "$tree" "$out" || setup_error "cannot make the folders"
    # The copy is writable even where the tree is not (a distcheck).
    { tar -C "$source" "${excludes[@]}" -cf - . | tar -C "$tree" -xf - &&
        chmod -R u+w "$tree"; } || setup_error "cannot copy the tree"
    # Paths into the tree, a toolchain file say, point into the copy.
    args=()
    for arg in "$@"; do
        args+=("${arg//"$source"/"$tree"}")
    done
    {
        "$cmake" -S "$tree" -B "$out" -DBUILD_TESTING=OFF "${args[@]}" &&
            "$cmake" --build "$out" &&
            "$cmake" --install "$out" --prefix "$tmp/install.$i" --strip
    } >"$log" 2>&1 || setup_error "build $((i + 1)) failed" "$log"
    if [ "$pack" != none ]; then
        (cd "$out" && SOURCE_DATE_EPOCH=$epoch "$cpack" -G "${pack//,/;}" -B "$tmp/package.$i") \
            >>"$log" 2>&1 ||
            setup_error "cpack failed in build $((i + 1))" "$log"
        rm -rf "$tmp/package.$i/_CPack_Packages"
    fi
done

# Each generator's package was made: two empty folders are the same too.
if [ "$pack" != none ]; then
    for generator in ${pack//,/ }; do
        suffix=$(tr '[:upper:]' '[:lower:]' <<<"$generator")
        compgen -G "$tmp/package.0/*.$suffix" >/dev/null ||
            fail "cpack -G $generator made no .$suffix: $(ls "$tmp/package.0")"
    done
fi

# same A B WHAT: the two files must be equal; their hash is shown.
same() {
    if cmp -s "$1" "$2"; then
        printf '%s  %s\n' "$(sha256sum <"$1" | cut -d' ' -f1)" "$3"
    else
        fail "$3 differs between the two builds"
        cmp "$1" "$2" | head -n 1 >&2
    fi
}

# The executables, found by name in each build folder.
exe=$(cd "${builds[0]}" && ls tolva-hello tolva-hello.exe tolva-hello.wasm 2>/dev/null)
[ -n "$exe" ] || setup_error "no executable in the first build"
same "${builds[0]}/$exe" "${builds[1]}/$exe" "$exe"

# The installs and the packages, file by file, with the same lists.
for what in install package; do
    [ "$what" = package ] && [ "$pack" = none ] && continue
    a=$tmp/$what.0 b=$tmp/$what.1
    if [ "$(cd "$a" && find . | sort)" != "$(cd "$b" && find . | sort)" ]; then
        fail "the two ${what}s hold different files"
        continue
    fi
    while IFS= read -r file; do
        same "$a/$file" "$b/$file" "$what: ${file#./}"
    done < <(cd "$a" && find . -type f | sort)
done

finish
