#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
#   in-root.sh ROOT COMMAND...
#
# Runs COMMAND as root in ROOT (a Debian root made by debootstrap) as that
# system's own machine: in mount, PID, cgroup, IPC and UTS namespaces of its
# own, with a new /proc, a read-only /sys, cgroup2 at /sys/fs/cgroup, a
# minimal /dev with a devpts of its own, tmpfs at /tmp, /run and /dev/shm,
# and the host's /etc/resolv.conf; ROOT becomes / by pivot_root and the
# host's root is unmounted. The network is the host's. Everything mounted
# goes when COMMAND ends, and so does every process it left running; and
# when this script is killed, by any signal, SIGKILL too, so is all of it.
# The environment is a login's: PATH, HOME, TERM, and CI and the proxy
# settings (http_proxy and the like, npm's npm_config_*proxy) and CI's
# tokens where they are set (.ci/passed.sh). Exits with COMMAND's status.
set -euo pipefail
# Read here, while the host's files are still to be seen.
# shellcheck source=passed.sh
source "$(dirname "$(realpath -e "$0")")/passed.sh"

die() {
    echo "in-root: $*" >&2
    exit 125
}

[ $# -ge 2 ] || die "usage: in-root.sh ROOT COMMAND..."
[ "$(id -u)" -eq 0 ] || die "must run as root (it mounts file systems)"
root=$(realpath -e -- "$1") || die "no root at '$1'"
shift
if [ ! -x "$root/bin/sh" ] || [ ! -d "$root/etc" ]; then
    die "$root is not a system's root (no /bin/sh or /etc)"
fi
[ "$root" != / ] || die "the root must not be /"

# On the host: into new namespaces, where this script runs again as PID 1.
if [ "${IN_ROOT_STAGE:-}" != inside ]; then
    exec env IN_ROOT_STAGE=inside unshare --mount --propagation private \
        --pid --fork --kill-child --cgroup --ipc --uts -- "$BASH" "$(realpath -e "$0")" \
        "$root" "$@"
fi

# Never on the host's own mounts: only as the first process of the new PID
# namespace.
[ $$ -eq 1 ] || die "IN_ROOT_STAGE is set: not run by in-root.sh itself"

# step DESCRIPTION COMMAND...: COMMAND, or a message that names the step.
step() {
    local what=$1
    shift
    "$@" || die "cannot $what ($*)"
}

# pivot_root needs the new root to be a mount point.
step "bind $root on itself" mount --rbind "$root" "$root"
step "mount /proc" mount -t proc -o nosuid,nodev,noexec proc "$root/proc"
step "mount /sys" mount -t sysfs -o ro,nosuid,nodev,noexec sysfs "$root/sys"
step "mount cgroup2 at /sys/fs/cgroup" \
    mount -t cgroup2 -o nosuid,nodev,noexec cgroup2 "$root/sys/fs/cgroup"

# /dev: the usual nodes, a devpts instance of its own and shared memory.
dev=$root/dev
step "mount /dev" mount -t tmpfs -o nosuid,mode=0755,size=64k dev "$dev"
while read -r node major minor; do
    step "make /dev/$node" mknod -m 0666 "$dev/$node" c "$major" "$minor"
done <<'EOF'
null 1 3
zero 1 5
full 1 7
random 1 8
urandom 1 9
tty 5 0
EOF
if [ -c /dev/fuse ]; then
    step "make /dev/fuse" mknod -m 0666 "$dev/fuse" c 10 229
fi
mkdir "$dev/pts" "$dev/shm" "$dev/mqueue"
step "mount /dev/pts" mount -t devpts \
    -o newinstance,ptmxmode=0666,mode=0620,gid=5,nosuid,noexec devpts "$dev/pts"
ln -s pts/ptmx "$dev/ptmx"
step "mount /dev/shm" mount -t tmpfs -o nosuid,nodev,mode=1777 shm "$dev/shm"
step "mount /dev/mqueue" mount -t mqueue -o nosuid,nodev,noexec mqueue "$dev/mqueue"
ln -s /proc/self/fd "$dev/fd"
ln -s /proc/self/fd/0 "$dev/stdin"
ln -s /proc/self/fd/1 "$dev/stdout"
ln -s /proc/self/fd/2 "$dev/stderr"

step "mount /tmp" mount -t tmpfs -o nosuid,nodev,mode=1777 tmp "$root/tmp"
step "mount /run" mount -t tmpfs -o nosuid,nodev,mode=0755 run "$root/run"
mkdir -m 1777 "$root/run/lock"

# The host's name servers, over the root's own file (made if need be).
resolv=$root/etc/resolv.conf
if [ -L "$resolv" ]; then
    die "$resolv is a symbolic link: make it a file to use the host's name servers"
fi
[ -e "$resolv" ] || : >"$resolv"
step "bind the host's /etc/resolv.conf" mount --bind /etc/resolv.conf "$resolv"
hostname in-root

# pivot_root with the same new and old root puts the old one over the new,
# where a lazy unmount takes it away.
cd "$root"
step "pivot_root into $root" pivot_root . .
step "unmount the host's root" umount -l .
cd /

# COMMAND as a child, not as PID 1, so that a shell reaps what it leaves.
environment=(PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
    HOME=/root TERM="${TERM:-dumb}")
for variable in "${passed_variables[@]}" "${root_variables[@]}"; do
    [ -z "${!variable+set}" ] || environment+=("$variable=${!variable}")
done
code=0
env -i "${environment[@]}" "$@" || code=$?
exit "$code"
