#!/bin/sh
# SPDX-License-Identifier: MIT
#
# Builds the tree twice, copied into two folders of different paths, one
# build after the other, and compares the results byte for byte: the
# executable, its stripped install, and the packages when asked for.
#
#   reproducible.sh SOURCE BUILD GENERATORS|none CMAKE-ARG...
#
# SOURCE is the tree; BUILD is a build folder to leave out of the copies.
# GENERATORS are CPack's, joined by commas (DEB,RPM). The CMAKE-ARGs
# configure both builds alike. The builds and their stripped installs run
# without SOURCE_DATE_EPOCH, seconds apart: neither the executable nor its
# strip may depend on the time at all (MinGW's strip would write it into
# the .exe). The packages are made with one SOURCE_DATE_EPOCH for both, as
# reproducible-build practice sets it: CPack stamps the package's members.
# What a package needs to be made is asked for first, as package.* asks.
#
# The exit statuses are the harness's (tests/harness.sh).
set -u
name=reproducible
here=$(dirname "$0")
. "$here/harness.sh"

if [ $# -lt 3 ]; then
    usage "reproducible.sh SOURCE BUILD GENERATORS|none CMAKE-ARG..."
fi
source=$(cd "$1" && pwd) build=$2 pack=$3
shift 3
# lower_case: standard input with its ASCII capitals in lower case, as in
# any locale (Turkish would keep ZIP's I a capital).
lower_case() {
    tr ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz
}
# The test's own name: reproducible.TYPE for the program alone, else
# reproducible.GENERATOR (in lower case) for its packages.
if [ "$pack" = none ]; then
    for arg in "$@"; do
        case $arg in -DCMAKE_BUILD_TYPE=*) name=reproducible.${arg#-DCMAKE_BUILD_TYPE=} ;; esac
    done
else
    name=reproducible.$(printf '%s\n' "$pack" | tr , - | lower_case)
fi
generators=''
if [ "$pack" != none ]; then
    generators=$(printf '%s\n' "$pack" | tr ',' ' ')
    for generator in $generators; do
        need_generator "$generator"
    done
fi

scratch
own_home_and_tmp
unset SOURCE_DATE_EPOCH
epoch=1700000000

# Folders that differ in name and length; the build folder lies inside the
# tree in one and outside it in the other.
tree0=$tmp/a/src tree1=$tmp/another-folder/with/a/longer/path/tolva-hello
build0=$tree0/build/x build1=$tmp/elsewhere/build-two
# The build folder, where it lies in the tree, is left out of the copies,
# as are the presets' build folders and git's.
inner=./build
case $build in
    "$source"/*) inner=./${build#"$source"/} ;;
esac

# copy_tree TREE: the tree, copied into TREE, writable even where the
# tree is not (a distcheck).
copy_tree() {
    mkdir -p "$1" || return 1
    if ! (cd "$source" && find . \( -path ./.git -o -path ./build -o -path ./Testing -o -path "$inner" \) \
        -prune -o ! -name . -print) >"$tmp/copied" 2>"$tmp/find.log"; then
        grep -qv 'No such file or directory' "$tmp/find.log" && return 1
    fi
    # In a build in the source itself, the other tests write and remove
    # their files there meanwhile: what is gone by its turn, or went as
    # find read its folder, is not copied.
    while IFS= read -r path; do
        if [ -d "$source/$path" ] && [ ! -h "$source/$path" ]; then
            mkdir -p "$1/$path"
        elif [ -e "$source/$path" ] || [ -h "$source/$path" ]; then
            cp -pPR "$source/$path" "$1/$path" ||
                { [ ! -e "$source/$path" ] && [ ! -h "$source/$path" ]; }
        fi || return 1
    done <"$tmp/copied"
    chmod -R u+w "$1"
}

# build_one I TREE OUT CMAKE-ARG...: the tree copied into TREE, built in
# OUT and installed stripped, and its packages made.
build_one() {
    i=$1 tree=$2 out=$3 log=$tmp/log.$1
    shift 3
    mkdir -p "$out" || setup_error "cannot make the folders"
    copy_tree "$tree" || setup_error "cannot copy the tree"
    # A setting that names a path into the tree, a toolchain file say,
    # points into the copy: -DNAME=PATH or -DNAME:TYPE=PATH, where PATH is
    # the tree or lies in it. Nothing else is changed: the tree's name may
    # stand in other words (/src in /usr/src).
    for arg in "$@"; do
        shift
        case $arg in
            -D*=*)
                value=${arg#*=}
                case $value in
                    "$source" | "$source"/*) arg=${arg%%=*}=$tree${value#"$source"} ;;
                esac
                ;;
        esac
        set -- "$@" "$arg"
    done
    {
        "$cmake" -S "$tree" -B "$out" -DBUILD_TESTING=OFF "$@" &&
            "$cmake" --build "$out" &&
            "$cmake" --install "$out" --prefix "$tmp/install.$i" --strip
    } >"$log" 2>&1 || setup_error "build $((i + 1)) failed" "$log"
    if [ "$pack" != none ]; then
        (cd "$out" && SOURCE_DATE_EPOCH=$epoch "$cpack" -G "$(printf '%s' "$pack" | tr ',' ';')" \
            -B "$tmp/package.$i") >>"$log" 2>&1 ||
            setup_error "cpack failed in build $((i + 1))" "$log"
        rm -rf "$tmp/package.$i/_CPack_Packages"
    fi
}
build_one 0 "$tree0" "$build0" "$@"
sleep 1 # a later second than the first build
build_one 1 "$tree1" "$build1" "$@"

# Each generator's package was made: two empty folders are the same too.
for generator in $generators; do
    suffix=$(printf '%s\n' "$generator" | lower_case)
    made=no
    for file in "$tmp/package.0"/*."$suffix"; do
        [ -f "$file" ] && made=yes
    done
    [ "$made" = yes ] ||
        fail "cpack -G $generator made no .$suffix: $(ls "$tmp/package.0")"
done

# sha256 FILE: the file's SHA-256, as hex; Python's, which every platform
# that runs the suite has, where sha256sum and shasum are not everywhere.
sha256() {
    "${PYTHON3:-python3}" -c 'import hashlib, sys
print(hashlib.sha256(open(sys.argv[1], "rb").read()).hexdigest())' "$1"
}
# same A B WHAT: the two files must be equal; their hash is shown.
same() {
    if cmp -s "$1" "$2"; then
        hash=$(sha256 "$1") && [ -n "$hash" ] || setup_error "cannot hash $1"
        printf '%s  %s\n' "$hash" "$3"
    else
        fail "$3 differs between the two builds"
        cmp "$1" "$2" | head -n 1 >&2
    fi
}

# The executables, found by name in each build folder.
exe=$(cd "$build0" && ls tolva-hello tolva-hello.exe tolva-hello.wasm 2>/dev/null)
[ -n "$exe" ] || setup_error "no executable in the first build"
same "$build0/$exe" "$build1/$exe" "$exe"

# The installs and the packages, file by file, with the same lists. Two
# that hold nothing, or are not there, are no proof: each must hold the
# files that it is made of, and the install the executable.
for what in install package; do
    [ "$what" = package ] && [ "$pack" = none ] && continue
    a=$tmp/$what.0 b=$tmp/$what.1
    for folder in "$a" "$b"; do
        [ -d "$folder" ] || setup_error "there is no $folder to compare: the $what went elsewhere"
    done
    (cd "$a" && find . | sort) >"$tmp/list.0" && (cd "$b" && find . | sort) >"$tmp/list.1" ||
        setup_error "cannot list the ${what}s"
    if ! cmp -s "$tmp/list.0" "$tmp/list.1"; then
        fail "the two ${what}s hold different files"
        diff "$tmp/list.0" "$tmp/list.1" >&2
        continue
    fi
    (cd "$a" && find . -type f | sort) >"$tmp/files.$what"
    [ -s "$tmp/files.$what" ] || setup_error "the $what in $a holds no file to compare"
    if [ "$what" = install ] && ! grep -q "/$exe\$" "$tmp/files.$what"; then
        fail "the stripped install holds no $exe: $(tr '\n' ' ' <"$tmp/files.$what")"
    fi
    while IFS= read -r file; do
        same "$a/$file" "$b/$file" "$what: ${file#./}"
    done <"$tmp/files.$what"
done

finish
