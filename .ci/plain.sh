#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# The plain path on the oldest Debian that CI proves, Debian 11: its own
# CMake (3.18) and GCC (10), no presets. Run as root in a Debian 11 root,
# from a clone at /root/tolva-hello:
#
#   bash .ci/plain.sh
#
# First, before anything else is installed, the bare path: with cmake,
# g++, make, python3 and git alone, and CI unset, as a user who is not
# root, from a copy of the tree that the user cannot write, cmake -S .
# -B BUILD, cmake --build BUILD, ctest in BUILD; the suite skips what it
# lacks, naming it. Then it installs what the build and its suite need,
# as Debian 11 has them (the base preset's packages, with make for CMake's
# default generator), and, as that user and with CI set, side by side
# (.ci/jobs.sh: a log each, and a line in the run's table):
#
#   - from the copy of the tree that the user cannot write, the plain path:
#     cmake -S . -B BUILD, cmake --build BUILD, ctest in BUILD;
#   - in a clone of the user's own, a build in the source itself (cmake .,
#     cmake --build ., ctest), which must leave git status clean.
#
# A test whose tool is missing fails under CI, but for what Debian 11 is
# known to lack (the packages that CMakePresets.json maps to null for it),
# which is named here and skips, saying so (TOLVA_HELLO_MAY_LACK).
set -euo pipefail
cd "$(dirname "$0")/.."
export CI=${CI:-true}
export DEBIAN_FRONTEND=noninteractive
debian=$(sed -n 's/^VERSION_ID="\{0,1\}\([0-9]*\)"\{0,1\}$/\1/p' /etc/os-release)
[ "$debian" = 11 ] || { echo "plain: this is for Debian 11, not '${debian:-unknown}'" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "plain: it runs as root, to install packages" >&2; exit 1; }

# shellcheck source=jobs.sh
source .ci/jobs.sh
pool_start /root/ci-report

# The user, and a tree that they can read and not write.
user=tolva-plain
id "$user" >/dev/null 2>&1 || useradd -m -s /bin/bash "$user"
home=$(getent passwd "$user" | cut -d: -f6)
tree=/srv/tolva-hello
# As many CTest jobs as a test preset runs, and as .ci/jobs.sh counts.
jobs=8
# as_user COMMAND: the user's bash runs it, in their HOME, with CI and
# TOLVA_HELLO_MAY_LACK where they are set.
as_user() {
    runuser -u "$user" -- env HOME="$home" ${CI:+CI="$CI"} \
        ${TOLVA_HELLO_MAY_LACK+TOLVA_HELLO_MAY_LACK="$TOLVA_HELLO_MAY_LACK"} bash -c "cd && $1"
}

# The bare path first, before anything else is installed: the README's
# "any C++98 compiler and CMake 3.18" with cmake, g++, make, python3 and
# git alone, and CI unset, where the suite skips, naming it, what is
# missing.
apt-get update -q
apt-get install -y -q --no-install-recommends cmake g++ make python3 git
git clone -q "$PWD" "$tree"
chmod -R a+rX,go-w "$tree"
bare_path() {
    echo "plain: with only cmake, g++, make, python3 and git, CI unset:" \
        "cmake -S . -B build, cmake --build build, ctest"
    (
        unset CI
        as_user "rm -rf bare && cd $tree && cmake -S . -B $home/bare &&
            cmake --build $home/bare && cd $home/bare &&
            ctest --output-on-failure --parallel $jobs"
    )
}
job bare-path 8 "$user" 022 bare_path
bare=passed
if ! pool_wait; then
    bare=failed
    echo "plain: the bare path failed (its log is above); the plain path runs all the same" >&2
    pool_go_on
fi

apt-get install -y -q --no-install-recommends ca-certificates
# The base preset's packages, to build and to test, as Debian 11 names
# them; and those it has none of.
mapfile -t packages < <(python3 tools/targets.py --debian 11 packages:base)
lacking=$(python3 tools/targets.py --debian 11 lacking:base | tr '\n' ' ')
[ ${#packages[@]} -gt 0 ] || { echo "plain: tools/targets.py names no packages for base" >&2; exit 1; }
apt-get install -y -q --no-install-recommends "${packages[@]}" make
export TOLVA_HELLO_MAY_LACK=${lacking% }
echo "plain: Debian 11 lacks, and its suite skips what needs: ${TOLVA_HELLO_MAY_LACK:-nothing}"
echo "plain: $(cmake --version | head -n 1), $(g++ --version | head -n 1)"

plain_path() {
    echo "plain: cmake -S . -B build, cmake --build build, ctest, in a tree that $user cannot write"
    as_user "rm -rf build && cd $tree && cmake -S . -B $home/build &&
        cmake --build $home/build && cd $home/build &&
        ctest --output-on-failure --parallel $jobs"
}
in_source() {
    local left
    echo "plain: cmake ., cmake --build ., ctest, in the source"
    as_user "rm -rf in-source && git clone -q $tree in-source && cd in-source &&
        cmake . && cmake --build . && ctest --output-on-failure --parallel $jobs"
    left=$(as_user "cd in-source && git status --porcelain --untracked-files=all")
    if [ -n "$left" ]; then
        echo "plain: the build in the source leaves the tree other than git has it:" >&2
        echo "$left" >&2
        return 1
    fi
}
# Side by side: each has a build folder, and a clone, of its own.
job plain-path 8 "$user" 022 plain_path
job in-source 8 "$user" 022 in_source
pool_wait || { echo "plain: the plain path failed (its log is above)" >&2; exit 1; }
[ "$bare" = passed ] || { echo "plain: the plain path passed, and the bare path FAILED (its log is above)" >&2; exit 1; }
echo "plain: the bare path, the plain path and a build in the source passed on Debian 11, with CMake 3.18 and GCC 10"
