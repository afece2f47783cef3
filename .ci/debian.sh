#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# The whole of CI on a fresh Debian 12 or 13, as /etc/os-release names it,
# run as root in a root of its own that .ci/run has made, from the clone at
# /root/tolva-hello:
#
#   bash .ci/debian.sh
#
# Root does only what needs root: apt, the builder and their sudo, the
# mounts, the .deb that the README's commands install, and reprotest, which
# changes the user it builds as. Everything else runs as the builder, a
# user who is not root, in a clone of their own. Each step is a job of
# .ci/jobs.sh: a line when it starts, with its user and umask, its output
# in a log of its own (shown whole when it fails), and a line in the run's
# table. After the README's path the jobs run side by side, as many as the
# processors allow:
#
#   - the README's path for a newcomer, before anything else is installed.
#     Every command of its "Building and testing from source" and
#     "Installing from source" runs as written, sudo and all. What its
#     installs install must run, and their uninstalls must leave nothing.
#   - every workflow preset of what this Debian release can build. The rest
#     is named, with why. After one fails, no other starts. CTest's exit
#     status is the verdict, a test whose tool is missing fails under CI,
#     and the presets make warnings errors. native and windows-x86, their
#     package tests and all, run with umask 077. They get a TMPDIR and a
#     HOME of their own, which they must leave empty, and no Wine server
#     for their prefix. The rest run with umask 022.
#   - the plain suite again with BusyBox's commands and dash
#     (.ci/busybox.sh, in a clone of its own);
#   - the distribution workflow with Debian's, Fedora's and Arch's flags,
#     each in a clone of its own;
#   - the release, and its checks: made again under reprotest, and by hand
#     where reprotest varies nothing (a path with a space, `[` and `+`, TMPDIR
#     on a tmpfs, no Wine, umask 077 and 002, root and the builder), where
#     things go wrong (tests/release.sh), as a user takes it
#     (tests/taking-a-release.sh), its image, its source tarball
#     (distcheck).
#
# The builder, sudo and its settings, the locales, the foreign
# architectures, the containers' stores and the installed .deb are the
# root's, and go with it.
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD
export CI=${CI:-true}
export DEBIAN_FRONTEND=noninteractive
debian=$(sed -n 's/^VERSION_ID="\{0,1\}\([0-9]*\)"\{0,1\}$/\1/p' /etc/os-release)
echo "ci: Debian ${debian:-of no known release}, $(nproc) CPUs, in a root of its own"
[ "$(id -u)" -eq 0 ] || { echo "ci: .ci/debian.sh runs as root, in a root of its own" >&2; exit 1; }

# install PACKAGE...: with the architectures that they name added first.
install() {
    local arch added=no
    for arch in $(printf '%s\n' "$@" | sed -n 's/^.*:\([a-z0-9]*\)$/\1/p' | sort -u); do
        if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
            dpkg --add-architecture "$arch"
            added=yes
        fi
    done
    [ "$added" = no ] || apt-get update -q
    apt-get install -y -q --no-install-recommends "$@"
}

# targets WHAT: the target reader's list (debian, workflows or release).
targets() {
    python3 tools/targets.py "$1"
}
# The command that makes the release, run at the top of a clone.
release_command='python3 tools/release.py'

apt-get update -q
# What the builder needs before the README's path: sudo for its commands,
# git for the clones, python3 to read the README's commands, which goes
# again before them. None is the build's.
apt-get install -y -q --no-install-recommends sudo git ca-certificates passwd python3

# The builder: a user who is not root, with subordinate ids for rootless
# buildah, who may use sudo, as the README's commands do. sudo keeps the
# proxy settings, as apt in the root needs them.
builder=tolva-builder
useradd -m -s /bin/bash "$builder"
grep -q "^$builder:" /etc/subuid || usermod --add-subuids 100000-165535 "$builder"
grep -q "^$builder:" /etc/subgid || usermod --add-subgids 100000-165535 "$builder"
home=$(getent passwd "$builder" | cut -d: -f6)
cat >/etc/sudoers.d/tolva-builder <<EOF
$builder ALL=(ALL) NOPASSWD: ALL
Defaults env_keep += "http_proxy https_proxy ftp_proxy all_proxy no_proxy"
Defaults env_keep += "HTTP_PROXY HTTPS_PROXY FTP_PROXY ALL_PROXY NO_PROXY"
EOF
chmod 440 /etc/sudoers.d/tolva-builder
tree=$home/tolva-hello
git clone -q "$source" "$tree"
chown -R "$builder:" "$tree"

# The builder's environment: a login's, with CI and the proxy settings.
builder_env=(PATH=/usr/local/bin:/usr/bin:/bin HOME="$home" USER="$builder"
    LOGNAME="$builder" SHELL=/bin/bash TERM="${TERM:-dumb}")
# shellcheck source=passed.sh
source .ci/passed.sh
for variable in "${passed_variables[@]}"; do
    [ -z "${!variable+set}" ] || builder_env+=("$variable=${!variable}")
done
# as_builder UMASK DIR COMMAND: the shell line COMMAND, run by the builder
# in DIR with UMASK.
as_builder() {
    runuser -u "$builder" -- env -i "${builder_env[@]}" \
        bash -c "umask $1 && cd $(printf '%q' "$2") && $3"
}
# said USER UMASK WHAT: the line that says who does WHAT, and how, at
# what time of the run.
said() {
    printf 'ci: [%d:%02d] %s, as %s (uid %s), umask %s\n' $((SECONDS / 60)) $((SECONDS % 60)) \
        "$3" "$1" "$(id -u "$1")" "$2"
}

# Every step from here is a job (.ci/jobs.sh): its output in a log of its
# own, shown whole where it fails, and a line in the run's table.
# shellcheck source=jobs.sh
source .ci/jobs.sh
pool_start /root/ci-report

# The README's path for a newcomer: every command of its "Building and
# testing from source" and "Installing from source", as written (with its
# sudo, answering apt's question), in order, before anything else is
# installed. python3, which reads them, goes first. What each install
# installs must run, and its uninstall must leave nothing of it.
mapfile -t commands < <(python3 tests/readme_blocks.py README.md "Building and testing from source" &&
    python3 tests/readme_blocks.py README.md "Installing from source")
apt-get purge -y -q --autoremove python3 python3-minimal
[ ${#commands[@]} -ge 3 ] || { echo "ci: README.md shows no commands to build and test" >&2; exit 1; }
want=$tree/build/native/tests/want/output
readme_path() {
    local command prefix installed=''
    for command in "${commands[@]}"; do
        said "$builder" 022 "README: $command"
        case $command in
            *apt-get\ install*) as_builder 022 "$tree" "$command <<<y" ;;
            *) as_builder 022 "$tree" "$command" ;;
        esac
        case $command in
            *"cmake --install "*)
                prefix=$(sed -n 's/.*--prefix \([^ ]*\).*/\1/p' <<<"$command")
                installed=$(as_builder 022 "$tree" "echo ${prefix:-/usr/local}/bin/tolva-hello")
                "$installed" | cmp -s - "$want" ||
                    { echo "ci: README's install gives no $installed that writes the two lines" >&2; return 1; }
                ;;
            *install_manifest.txt*)
                [ ! -e "$installed" ] || { echo "ci: README's uninstall leaves $installed" >&2; return 1; }
                ;;
        esac
    done
}
job README 8 "$builder" 022 readme_path
pool_wait || { echo "ci: the README's path failed on Debian $debian (its log is above)" >&2; exit 1; }

# Everything else: what every preset that this Debian release can build
# needs, the release's tools, and CI's own (reprotest and what it varies
# with, podman for the README's commands, BusyBox and dash for the plain
# suite's second run).
listed=$(targets debian)
mapfile -t packages <<<"$listed"
said root 022 "installing what every preset and the release need"
install "${packages[@]}" bash binutils coreutils diffutils findutils procps \
    uidmap locales reprotest diffoscope disorderfs fuse3 faketime podman busybox dash
# reprotest's locales variation takes et_EE.UTF-8; without it the C
# library falls back to C, and the variation does nothing. native.tr_TR
# runs the suite under tr_TR.UTF-8, whose tools translate what they print.
for locale in et_EE.UTF-8 tr_TR.UTF-8; do
    sed -i "s/^# *\\($locale UTF-8\\)\$/\\1/" /etc/locale.gen
    grep -qx "$locale UTF-8" /etc/locale.gen || echo "$locale UTF-8" >>/etc/locale.gen
done
locale-gen

# Everything from here runs side by side, as many jobs at once as the
# processors allow. What shares
# a folder runs in one job, one step after the other: native's umask-077
# run (which removes build/native first), then deb and rpm, which rebuild
# it; windows-x86's (which removes build/windows-x86), then windows-zip;
# windows-x64, then windows-zip-x64. Each distribution build and each
# release has a clone of its own.
# workflow UMASK PRESET: the workflow preset, as the builder.
workflow() {
    said "$builder" "$1" "workflow $2"
    as_builder "$1" "$tree" "cmake --workflow --preset $2"
}
# wine_servers_in DIR: the Wine servers that run for a prefix in DIR.
wine_servers_in() {
    local pid
    for pid in $(ps -eo pid=,stat=,comm= | awk '$2 !~ /^Z/ && $3 ~ /^wineserver/ { print $1 }'); do
        if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -q "^WINEPREFIX=$1/"; then
            echo "$pid"
        fi
    done
}
# fresh PRESET: the workflow with umask 077, a TMPDIR and a HOME of its own,
# which it must leave as empty as it found them, and no Wine server behind
# for its prefix.
scratch=$home/ci
as_builder 022 "$home" "mkdir ci"
fresh() {
    local tmp=$scratch/tmp.$1 fresh_home=$scratch/home.$1 servers
    as_builder 022 "$home" "mkdir $(printf '%q ' "$tmp" "$fresh_home")"
    said "$builder" 077 "workflow $1, from a new build folder, with a TMPDIR and a HOME of its own"
    as_builder 077 "$tree" "rm -rf build/$1 && TMPDIR=$(printf '%q' "$tmp") \
        HOME=$(printf '%q' "$fresh_home") cmake --workflow --preset $1"
    if [ -n "$(find "$tmp" "$fresh_home" -mindepth 1 | head -n 1)" ]; then
        echo "ci: the $1 workflow left files behind:" >&2
        find "$tmp" "$fresh_home" -mindepth 1 >&2
        return 1
    fi
    servers=$(wine_servers_in "$tree/build/$1")
    if [ -n "$servers" ]; then
        echo "ci: the $1 workflow left a Wine server running for its prefix (process $servers)" >&2
        return 1
    fi
}
# The steps of a job that share a folder, in order.
native_then_packages() {
    fresh native
    workflow 022 deb
    workflow 022 rpm
}
windows_x86_then_zip() {
    fresh windows-x86
    workflow 022 windows-zip
}
windows_x64_then_zip() {
    workflow 022 windows-x64
    workflow 022 windows-zip-x64
}

# As distributions build it: build type None and a distribution's own
# flags, each set in a clone of its own. Debian's come from dpkg-buildflags,
# with CPPFLAGS folded into CXXFLAGS as debhelper folds them; Ubuntu's
# default adds LTO, as here. Fedora's and Arch's are those of their
# packaging macros; clang++ takes Arch's, and thin LTO.
flags() {
    DEB_BUILD_MAINT_OPTIONS='hardening=+all optimize=+lto' dpkg-buildflags --get "$1"
}
debian_cxxflags="$(flags CXXFLAGS) $(flags CPPFLAGS)"
debian_ldflags=$(flags LDFLAGS)
fedora_cxxflags='-O2 -flto=auto -ffat-lto-objects -fexceptions -g
    -grecord-gcc-switches -pipe -Wall -Werror=format-security
    -Wp,-D_FORTIFY_SOURCE=3 -Wp,-D_GLIBCXX_ASSERTIONS -fstack-protector-strong
    -m64 -mtune=generic -fasynchronous-unwind-tables -fstack-clash-protection
    -fcf-protection'
fedora_ldflags='-Wl,-z,relro -Wl,--as-needed -Wl,-z,now'
arch_cxxflags='-march=x86-64 -mtune=generic -O2 -pipe -fno-plt -fexceptions
    -Wp,-D_FORTIFY_SOURCE=3 -Wformat -Werror=format-security
    -fstack-clash-protection -fcf-protection -Wp,-D_GLIBCXX_ASSERTIONS'
arch_ldflags='-Wl,-O1 -Wl,--sort-common -Wl,--as-needed -Wl,-z,relro
    -Wl,-z,now -Wl,-z,pack-relative-relocs'

# distribution NAME CXX CXXFLAGS LDFLAGS: the distribution workflow with
# them, in a clone of its own.
distribution() {
    local clone=$scratch/distribution.$1 cxxflags=${3//$'\n'/ } ldflags=${4//$'\n'/ }
    said "$builder" 022 "distribution build with $2"
    printf '  CXXFLAGS=%s\n  LDFLAGS=%s\n' "$cxxflags" "$ldflags"
    as_builder 022 "$home" "git clone -q $(printf '%q' "$tree") $(printf '%q' "$clone")"
    as_builder 022 "$clone" "CXX=$2 \
        CXXFLAGS=$(printf '%q' "$cxxflags") LDFLAGS=$(printf '%q' "$ldflags") \
        cmake --workflow --preset distribution"
}

# reprotest 0.7.23 (Debian 12's) runs "sudo -h localhost ...", which sudo
# 1.9 takes for --host and refuses; this sudo drops the two words. Its
# exec_path variation appends /i_capture_the_path to PATH, which sudo's
# secure_path would undo for the build as the other user. The builder's
# PATH has no sbin: their sudo is Debian's.
cat >/usr/local/sbin/sudo <<'SUDO'
#!/bin/sh
if [ "$1" = -h ] && [ "$2" = localhost ]; then shift 2; fi
exec /usr/bin/sudo "$@"
SUDO
chmod 755 /usr/local/sbin/sudo
echo 'Defaults:root secure_path="/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin:/i_capture_the_path"' \
    >/etc/sudoers.d/reprotest
chmod 440 /etc/sudoers.d/reprotest
visudo -c -q

# The release, made plainly by the builder; then made twice by reprotest,
# as root, varying environment, build_path, aslr, num_cpus, time,
# user_group (root and the builder), fileordering, home, locales,
# exec_path, timezone and umask, with diffoscope's report shown where
# anything differs.
first=$scratch/one
work=/root/ci
mkdir "$work"
release_first() {
    as_builder 022 "$home" "git clone -q $(printf '%q' "$tree") $(printf '%q' "$first")"
    said "$builder" 022 "release"
    as_builder 022 "$first" "$release_command"
}
release_reprotest() {
    git clone -q "$source" "$work/reprotest"
    said root 022 "reprotest"
    cd "$work/reprotest"
    env -u SOURCE_DATE_EPOCH PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        reprotest --verbosity 1 --min-cpus=1 --store-dir="$work/reprotest-store" \
        --variations=-all,environment,build_path,aslr,num_cpus,time,user_group,fileordering,home,locales,exec_path,timezone,umask \
        --vary=user_group.available+=$builder:$builder \
        --diffoscope-arg=--text=- \
        "$release_command" 'build/release/*' -- null || {
        echo "ci: reprotest finds the release not reproducible (diffoscope's report is above)" >&2
        return 1
    }
    echo "ci: reprotest: the same release under every variation"
}
# By hand, what reprotest does not vary: as root, a path with a space and
# glob and regex characters, umask 077, another time zone and locale,
# TMPDIR on a tmpfs and no Wine on PATH, begun a second after the first;
# and as the builder with umask 002.
second="$work/another folder [2]/of a+longer/path"
third=$scratch/three
release_second() {
    mkdir -p "$(dirname "$second")" "$work/tmpfs" "$work/no-wine"
    git clone -q "$source" "$second"
    mount -t tmpfs tmpfs "$work/tmpfs"
    local tool
    for tool in wine wine64 wineserver; do
        printf '#!/bin/sh\necho "%s is not here" >&2\nexit 127\n' "$tool" >"$work/no-wine/$tool"
        chmod 755 "$work/no-wine/$tool"
    done
    # In a mount namespace of its own, where the folders of the containers
    # tools and HOME are empty tmpfs, which must stay empty.
    local masked='/var/lib/containers /etc/cni /run/containers' made='' dir
    for dir in $masked; do
        [ -d "$dir" ] || { mkdir -p "$dir" && made="$dir $made"; }
    done
    mkdir -p "$work/home"
    said root 077 "release in '$second', in Asia/Tokyo, TMPDIR on a tmpfs, no Wine, HOME and $masked empty"
    local status=0
    # shellcheck disable=SC2016
    (cd "$second" && umask 077 && TZ=Asia/Tokyo LANG=fr_FR.UTF-8 LC_ALL=C.UTF-8 \
        TMPDIR=$work/tmpfs PATH=$work/no-wine:$PATH HOME=$work/home \
        unshare --mount --propagation private -- bash -c '
            for dir in "$HOME" '"$masked"'; do
                mount -t tmpfs -o mode=0755 ci-empty "$dir" || exit 1
            done
            '"$release_command"' || exit
            for dir in "$HOME" '"$masked"'; do
                [ -z "$(ls -A "$dir")" ] || { echo "ci: the release left $(ls -A "$dir") in $dir" >&2; exit 1; }
            done') || status=$?
    for dir in $made; do rmdir "$dir"; done
    rmdir "$work/home"
    [ "$status" -eq 0 ] || return 1
    [ -z "$(ls -A "$work/tmpfs")" ] || { echo "ci: the release left files in its TMPDIR" >&2; return 1; }
    umount "$work/tmpfs"
}
release_third() {
    as_builder 022 "$home" "git clone -q $(printf '%q' "$tree") $(printf '%q' "$third")"
    said "$builder" 002 "release in $third"
    as_builder 002 "$third" "$release_command"
}

# The longest first, so that the last to end ends soon after the others.
job reprotest 8 root 022 release_reprotest
job release 8 "$builder" 022 release_first
sleep 1
job release-elsewhere 8 root 077 release_second
job release-umask-002 8 "$builder" 002 release_third
job native,deb,rpm 8 "$builder" '077, then 022' native_then_packages
job windows-x86,windows-zip 8 "$builder" '077, then 022' windows_x86_then_zip
job windows-x64,windows-zip-x64 8 "$builder" 022 windows_x64_then_zip
for preset in $(targets workflows); do
    case $preset in
        native | deb | rpm | windows-x86 | windows-zip | windows-x64 | windows-zip-x64) ;;
        *) job "$preset" 8 "$builder" 022 workflow 022 "$preset" ;;
    esac
done
# The suite as it runs in a contributor's environment, each in a clone of
# its own: native under a translated locale (Turkish, made here), and
# native and static with DESTDIR set and TMPDIR on a tmpfs mounted noexec,
# which both must leave empty. static runs a program in an empty root and
# builds the image.
contributor() {
    local clone=$scratch/contributor.$1 destdir=$scratch/destdir.$1 noexec=$scratch/noexec.$1
    as_builder 022 "$home" "git clone -q $(printf '%q' "$tree") $(printf '%q' "$clone")"
    case $1 in
        translated)
            said "$builder" 022 "workflow native under LANG=tr_TR.UTF-8"
            as_builder 022 "$clone" "LANG=tr_TR.UTF-8 cmake --workflow --preset native"
            ;;
        destdir-noexec)
            as_builder 022 "$home" "mkdir $(printf '%q ' "$destdir" "$noexec")"
            mount -t tmpfs -o "noexec,nosuid,nodev,mode=700,uid=$(id -u "$builder"),gid=$(id -g "$builder")" \
                tmpfs "$noexec"
            said "$builder" 022 "workflows native and static with DESTDIR set and TMPDIR on a tmpfs mounted noexec"
            local status=0
            as_builder 022 "$clone" "export DESTDIR=$(printf '%q' "$destdir") TMPDIR=$(printf '%q' "$noexec") && \
                cmake --workflow --preset native && cmake --workflow --preset static" || status=$?
            if [ -n "$(find "$destdir" "$noexec" -mindepth 1 | head -n 1)" ]; then
                echo "ci: the workflows wrote into their DESTDIR or their TMPDIR:" >&2
                find "$destdir" "$noexec" -mindepth 1 >&2
                status=1
            fi
            umount "$noexec"
            return "$status"
            ;;
    esac
}
job native.tr_TR 8 "$builder" 022 contributor translated
job native,static.destdir-noexec 8 "$builder" 022 contributor destdir-noexec
# The plain suite again, with BusyBox's commands first on PATH and dash
# for its shell drivers, in a clone of its own.
busybox_suite() {
    local clone=$scratch/busybox
    as_builder 022 "$home" "git clone -q $(printf '%q' "$tree") $(printf '%q' "$clone")"
    said "$builder" 022 "the plain suite with BusyBox's commands and dash"
    as_builder 022 "$clone" "bash .ci/busybox.sh"
}
job busybox 8 "$builder" 022 busybox_suite
job distribution.debian 8 "$builder" 022 distribution debian g++ "$debian_cxxflags" "$debian_ldflags"
job distribution.fedora 8 "$builder" 022 distribution fedora g++ "$fedora_cxxflags" "$fedora_ldflags"
job distribution.arch 8 "$builder" 022 distribution arch g++ "$arch_cxxflags" "$arch_ldflags"
job distribution.arch-clang 8 "$builder" 022 distribution arch-clang clang++ "$arch_cxxflags" "$arch_ldflags"
job distribution.thin-lto 8 "$builder" 022 distribution thin-lto clang++ '-O2 -g -flto=thin' '-flto=thin'
pool_wait || { echo "ci: a job failed on Debian $debian (its log is above)" >&2; exit 1; }

# Each static program that this Debian release puts into the release as a
# Linux archive is a static-pie on musl, as its workflow built it. One
# whose musl this release lacks builds on glibc, and is not released here.
released=$(targets release)
checked=0
while read -r preset release _; do
    case $release in
        linux-*) ;;
        *) continue ;;
    esac
    cache=$tree/build/$preset/CMakeCache.txt
    [ -f "$cache" ] || { echo "ci: $preset, released as $release, has no build here" >&2; exit 1; }
    if grep -q '^TOLVA_HELLO_GLIBC:INTERNAL=1$' "$cache" ||
        ! grep -q '^TOLVA_HELLO_STATIC_PIE:INTERNAL=1$' "$cache"; then
        echo "ci: $preset, released as $release, is not a static-pie on musl here" >&2
        exit 1
    fi
    echo "ci: $preset: a static-pie on musl"
    checked=$((checked + 1))
done <<<"$released"
[ "$checked" -gt 0 ] || { echo "ci: the release on Debian $debian has no Linux archive to check" >&2; exit 1; }
for tree_made in "$second" "$third"; do
    if ! cmp "$first/build/release/SHA256SUMS" "$tree_made/build/release/SHA256SUMS"; then
        echo "ci: the releases in $first and $tree_made differ:" >&2
        diff "$first/build/release/SHA256SUMS" "$tree_made/build/release/SHA256SUMS" >&2
        exit 1
    fi
done
(cd "$first/build/release" && sha256sum -c SHA256SUMS)

# Where things go wrong, as a user takes it (as root, who installs the
# .deb, for the builder), the image, distcheck.
version=$(sed -n 's/^Version: //p' "$first"/build/release/*.buildinfo)
release_wrong() {
    said "$builder" 022 "the release where things go wrong"
    as_builder 022 "$tree" "bash tests/release.sh $(printf '%q' "$first")"
}
release_taken() {
    said root 022 "the README's commands on the release, for $builder"
    bash tests/taking-a-release.sh "$first/build/release" "$builder" \
        "$tree/build/native/tests/want/output" "$tree/build/windows-x86/tests/want/output"
}
release_image() {
    said "$builder" 022 "the release's image"
    as_builder 022 "$tree" "TOLVA_HELLO_VERSION=$version bash tests/container.sh release \
        $(printf '%q' "$first/build/release")"
}
release_distcheck() {
    said "$builder" 022 "distcheck"
    as_builder 022 "$tree" "bash tests/distcheck.sh \
        $(printf '%q' "$first/build/release/tolva-hello-$version.tar.gz") \
        -G Ninja -DCMAKE_COMPILE_WARNING_AS_ERROR=ON"
}
job release.sh 8 "$builder" 022 release_wrong
job taking-a-release 8 root 022 release_taken
job release-image 8 "$builder" 022 release_image
job distcheck 8 "$builder" 022 release_distcheck
pool_wait || { echo "ci: a check of the release failed on Debian $debian (its log is above)" >&2; exit 1; }
echo "ci: the README's path, every workflow, the distribution builds, the release and its checks passed on Debian $debian"
