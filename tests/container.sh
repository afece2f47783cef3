#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# The OCI image of the static programs, built as the release builds it
# (tools/release.py image) and checked with oci-check.py, platform by platform.
#
#   container.sh image DIR PLATFORM PROGRAM LICENSE MUSL-NOTICE
#       an image of PROGRAM and its notices, for PLATFORM, in the folder
#       DIR, which is then also unpacked by umoci into DIR/bundle for runc,
#       where oci-run.py runs it
#   container.sh release FOLDER
#       the release's image in FOLDER: every platform of the static
#       archives beside it listed, and each checked against the program and
#       the notices of its archive
#
# TOLVA_HELLO_VERSION is the project's version. The exit statuses are the
# harness's (tests/harness.sh).
set -u
here=$(cd "$(dirname "$0")" && pwd)
name=container.${1-}
. "$here/harness.sh"
version=${TOLVA_HELLO_VERSION-}
[ -n "$version" ] || setup_error "TOLVA_HELLO_VERSION, the project's version, is not set"
need skopeo skopeo
need python3 python3

# As root, buildah and skopeo keep a cache in /var/lib/containers whatever
# their settings say. The script then runs again in a mount namespace of
# its own, where own_container_folders gives it that folder too.
if [ "$(id -u)" -eq 0 ] && [ -z "${TOLVA_HELLO_OWN_MOUNTS-}" ]; then
    need unshare util-linux
    unshare --mount --propagation private true 2>/dev/null ||
        skip "as root, buildah and skopeo write in /var/lib/containers, and unshare cannot make a mount namespace to keep it as it is" unshare
    TOLVA_HELLO_OWN_MOUNTS=1 exec unshare --mount --propagation private -- "$BASH" "$0" "$@"
fi

# own_container_folders: the settings and folders that tools/release.py
# gives the container tools (containers_environment), for a store in the
# scratch folder. buildah, skopeo and umoci keep their storage, run folder,
# network configuration, caches, HOME and TMPDIR there, for root and for
# other users. As root, /var/lib/containers is a tmpfs of the mount
# namespace. Where there is no such folder to mount on, /var/lib is an
# overlay whose changes lie in a tmpfs of the scratch folder, unmounted
# before that goes.
own_container_folders() {
    local settings
    settings=$(python3 -B -c 'import os, shlex, sys
sys.path.insert(0, sys.argv[1])
import release
env = release.containers_environment(sys.argv[2], os.environ)
for name in sorted(env):
    if os.environ.get(name) != env[name]:
        print("export %s=%s" % (name, shlex.quote(env[name])))' "$here/../tools" "$tmp/containers" 2>"$tmp/log") ||
        setup_error "cannot write the container tools' settings in $tmp/containers" "$tmp/log"
    eval "$settings"
    [ -n "${TOLVA_HELLO_OWN_MOUNTS-}" ] || return 0
    if [ -d /var/lib/containers ]; then
        mount -t tmpfs -o mode=700 tmpfs /var/lib/containers ||
            setup_error "cannot mount a tmpfs of the test's own on /var/lib/containers"
        return
    fi
    local changes=$tmp/var-lib
    mkdir "$changes" && mount -t tmpfs -o mode=700 tmpfs "$changes" &&
        mkdir "$changes/upper" "$changes/work" ||
        setup_error "cannot make a tmpfs for the changes to /var/lib"
    trap 'umount /var/lib "$tmp/var-lib"; chmod -R u+w "$tmp" 2>/dev/null; rm -rf "$tmp"' EXIT
    (cd "$changes" && mount -t overlay -o lowerdir=/var/lib,upperdir=upper,workdir=work overlay /var/lib) ||
        setup_error "cannot make /var/lib an overlay, whose changes go to a tmpfs of the test's own"
}

# check LAYOUT-OR-ARCHIVE PLATFORM PROGRAM LICENSE MUSL-NOTICE: that
# platform's image, copied alone into a layout of its own, must be as the
# project makes it.
check() {
    local from=$1 platform=$2 program=$3 licence=$4 musl=$5 arch variant=''
    local to=$tmp/check/${platform//\//-}
    IFS=/ read -r _ arch variant <<<"$platform"
    mkdir -p "$tmp/check" || setup_error "cannot make $tmp/check"
    skopeo --override-os linux --override-arch "$arch" \
        ${variant:+--override-variant "$variant"} \
        copy -q "$from" "oci:$to:one" 2>"$tmp/skopeo" ||
        { fail "skopeo cannot copy its $platform image: $(cat "$tmp/skopeo")"; return; }
    python3 "$here/oci-check.py" "$to" one "$platform" "$version" \
        "/tolva-hello=$program" "/LICENSE=$licence" "/LICENSE.musl=$musl"
    case $? in
        0) ;;
        2) setup_error "oci-check.py cannot read what it compares" ;;
        *) fail "its $platform image is not as it must be" ;;
    esac
}

case ${1-} in
    image)
        [ $# -eq 6 ] || usage "container.sh image DIR PLATFORM PROGRAM LICENSE MUSL-NOTICE"
        dir=$2 platform=$3 program=$4 licence=$5 musl=$6
        need buildah buildah
        need umoci umoci
        scratch
        own_container_folders
        rm -rf "$dir" && mkdir -p "$dir" || setup_error "cannot make $dir"
        python3 "$here/../tools/release.py" image "$dir/layout" "$tmp/store" "$version" \
            0000000000000000000000000000000000000000 1700000000 "$platform=$program" \
            --notice "LICENSE=$licence" --notice "LICENSE.musl=$musl" \
            >"$tmp/log" 2>&1 || setup_error "buildah could not build the image" "$tmp/log"
        check "oci:$dir/layout:tolva-hello:$version" "$platform" "$program" \
            "$licence" "$musl"
        # A user who is not root cannot give the files their owners: the
        # bundle is then a rootless one, whose files are the user's, and
        # oci-run.py maps the ids.
        rootless=()
        [ "$(id -u)" -eq 0 ] || rootless=(--rootless)
        umoci unpack "${rootless[@]}" --image "$tmp/check/${platform//\//-}:one" "$dir/bundle" \
            >"$tmp/log" 2>&1 || setup_error "umoci cannot unpack the image" "$tmp/log"
        # The folders that runc mounts on at the top of the root, made once
        # here: runs at once share this root, and runc making them in each
        # run races with itself ("mkdirat .../proc: file exists").
        tops=$(python3 -c 'import json, sys
for m in json.load(open(sys.argv[1]))["mounts"]:
    d = m["destination"].strip("/")
    if d and "/" not in d:
        print(d)' "$dir/bundle/config.json") || setup_error "cannot read the bundle's mounts"
        # The image's user may enter them, whatever the umask they were
        # made with.
        chmod 755 "$dir/bundle/rootfs" || setup_error "cannot open the root to its user"
        for top in $tops; do
            mkdir -m 755 "$dir/bundle/rootfs/$top" 2>/dev/null || [ -d "$dir/bundle/rootfs/$top" ] ||
                setup_error "cannot make the root's /$top"
        done
        ;;
    release)
        [ $# -eq 2 ] || usage "container.sh release FOLDER"
        folder=$(cd "$2" && pwd) || setup_error "no folder $2"
        archive=$folder/tolva-hello-$version-oci.tar
        [ -f "$archive" ] || { fail "the release has no $(basename "$archive")"; finish; }
        scratch
        own_container_folders
        # The platforms that the presets release, and their archives.
        rows=$(python3 "$here/../tools/targets.py" release) ||
            setup_error "cannot read the targets"
        listed=$(skopeo inspect --raw "oci-archive:$archive" |
            python3 -c 'import json, sys
for m in json.load(sys.stdin)["manifests"]:
    p = m["platform"]
    print("/".join(x for x in (p["os"], p["architecture"], p.get("variant")) if x))') ||
            { fail "skopeo cannot read the image's list of platforms"; finish; }
        # The one name in its index, which podman gives the image that it
        # runs from the archive.
        names=$(python3 -c 'import json, sys, tarfile
with tarfile.open(sys.argv[1]) as t:
    index = json.load(t.extractfile("index.json"))
for m in index["manifests"]:
    print(m.get("annotations", {}).get("org.opencontainers.image.ref.name", "(no name)"))' \
            "$archive") || { fail "cannot read the index of $(basename "$archive")"; finish; }
        [ "$names" = "tolva-hello:$version" ] ||
            fail "its index names ${names//$'\n'/ }, not tolva-hello:$version alone"
        want=$(awk 'NF == 3 { print $3 }' <<<"$rows")
        # Two empty lists are the same too: no proof of anything.
        [ -n "$want" ] || setup_error "the targets release no platform in an image: nothing to compare"
        [ "$listed" = "$want" ] ||
            fail "it lists the platforms ${listed//$'\n'/ }, not ${want//$'\n'/ }"
        while read -r _ what platform; do
            [ -n "$platform" ] || continue
            mkdir -p "$tmp/$what" &&
                tar -xzf "$folder/tolva-hello-$version-$what.tar.gz" -C "$tmp/$what" ||
                { fail "cannot unpack the $what archive"; continue; }
            top=$tmp/$what/tolva-hello-$version-$what
            check "oci-archive:$archive" "$platform" "$top/bin/tolva-hello" \
                "$top/LICENSE" "$top/LICENSE.musl"
        done <<<"$rows"
        ;;
    *)
        usage "container.sh image DIR PLATFORM PROGRAM LICENSE MUSL-NOTICE" \
            "container.sh release FOLDER"
        ;;
esac
finish
