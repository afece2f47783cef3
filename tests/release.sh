#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Checks the release where things go wrong, in clones of TREE, against the
# release in TREE/build/release, made plainly:
#
#   - a second release started in a clone whose release is running stops
#     within seconds, saying so, and the first gives the same SHA256SUMS;
#   - the release's own process killed outright (SIGKILL) while it packs:
#     a second release is refused for as long as any process of the first
#     lives, and the next one after them removes what the first left,
#     saying so, and gives the same SHA256SUMS;
#   - SIGINT, as Ctrl-C sends it, during the static builds leaves nothing
#     under TMPDIR, and the last complete release in place, or none;
#   - a signing key that KEYS lacks fails before anything is built, and
#     leaves no SHA256SUMS;
#   - a command of the release missing from PATH fails before anything is
#     built, naming it and its Debian package;
#   - a clone with a tracked file changed is refused, naming the file,
#     before anything is built;
#   - a clone made with core.autocrlf, and one with an export-ignore in
#     .git/info/attributes, give the same SHA256SUMS;
#   - the release made plainly, unsigned, says so in UNSIGNED (listed in
#     SHA256SUMS) and holds no KEYS and no signature; none of its files is
#     executable; each Linux archive's README names files that the archive
#     holds, and its install and remove commands work from the unpacked
#     archive, under BusyBox's sh where there is one;
#   - the unpacked source tarball releases the same files (its .buildinfo
#     says that its epoch came from MANIFEST), and one with main.cpp
#     edited is refused, naming main.cpp, before anything is built;
#   - the commit's bytes alone: a replace ref for the commit changes
#     nothing, and one checked out is refused, naming main.cpp; a changed
#     CMakeLists.txt marked assume-unchanged is refused, naming it; so is
#     a commit that bumps CMakeLists.txt's version and not NEWS's, naming
#     both; so are build/release as a symbolic link and a relative TMPDIR,
#     naming them;
#   - the builder's environment reaches no byte: TAR_OPTIONS, GZIP,
#     CXXFLAGS, LDFLAGS, DESTDIR and GIT_WORK_TREE set together, a
#     python3 of no package first on PATH, which starts the release, and an
#     untracked tools/tarfile.py, which must not run, give the same
#     SHA256SUMS, .buildinfo included;
#   - a terminal that hangs up (SIGHUP through a pty), and SIGINT during
#     rpmbuild and during buildah's commit, leave the last release and
#     nothing else: nothing in build/ but it and the lock, nothing in
#     TMPDIR, no new rpm-tmp.* in /var/tmp;
#   - a commit ten minutes ahead of the clock is released, and its
#     tarball's members carry the commit's time.
#
#   release.sh TREE
#
# .ci/run runs it, with every tool of the release installed. The exit
# statuses are the harness's (tests/harness.sh).
set -u
name=release
# shellcheck source=harness.sh
. "$(dirname "$0")/harness.sh"
[ $# -eq 1 ] || usage "release.sh TREE"
tree=$(cd "$1" && pwd) || setup_error "no tree $1"
base=$tree/build/release
[ -f "$base/SHA256SUMS" ] || setup_error "no release in $base to compare with"
version=$(sed -n 's/^Version: //p' "$base"/*.buildinfo)
[ -n "$version" ] || setup_error "no .buildinfo in $base names the version"
need setsid util-linux
need flock util-linux
need python3 python3
need pgrep procps

scratch
clone=$tmp/clone
git clone -q "$tree" "$clone" || setup_error "cannot clone $tree"
# The cases below commit in the clone, whoever runs them.
git -C "$clone" config user.name 'Release test' &&
    git -C "$clone" config user.email release-test@example.org ||
    setup_error "cannot name a committer in the clone"
release() { (cd "$1" && python3 tools/release.py); }
# started LOG WHAT: waits until LOG says that the release builds WHAT.
started() {
    local i
    for ((i = 0; i < 600; i++)); do
        grep -q "release: building $2" "$1" && return 0
        sleep 0.1
    done
    setup_error "the release never started building $2" "$1"
}
# same_sums A B WHAT: two releases' SHA256SUMS must be the same.
same_sums() {
    cmp -s "$1/SHA256SUMS" "$2/SHA256SUMS" && return 0
    fail "$3"
    diff "$1/SHA256SUMS" "$2/SHA256SUMS" >&2
}

# The release as made: unsigned, and saying so; nothing in it executable.
grep -q '  UNSIGNED$' "$base/SHA256SUMS" || fail "an unsigned release lists no UNSIGNED in SHA256SUMS"
grep -q 'not signed' "$base/UNSIGNED" 2>/dev/null || fail "an unsigned release has no UNSIGNED that says so"
for file in KEYS SHA256SUMS.asc; do
    [ -e "$base/$file" ] && fail "an unsigned release holds $file"
done
for file in "$base"/*; do
    [ -x "$file" ] && fail "$(basename "$file") is executable in the release"
done
# Each Linux archive: what its README names is there, and its commands
# work from the unpacked archive, with a POSIX sh (BusyBox's, where there
# is one) and the program of this machine run.
posix_sh=(sh)
command -v busybox >/dev/null && posix_sh=(busybox sh)
machine=$(uname -m)
for archive in "$base"/tolva-hello-"$version"-linux-*.tar.gz; do
    what=${archive##*/tolva-hello-"$version"-}
    what=${what%.tar.gz}
    mkdir -p "$tmp/archive/$what" && tar -xzf "$archive" -C "$tmp/archive/$what" ||
        { fail "cannot unpack $what"; continue; }
    top=$tmp/archive/$what/tolva-hello-$version-$what
    [ -f "$top/README" ] || { fail "$what has no README"; continue; }
    # The paths of its table of contents.
    awk '/^What is in it/ { inside = 1; next } inside && /^[A-Z]/ { exit }
            inside && /^    [a-zA-Z]/ { print $1 }' "$top/README" >"$tmp/named"
    [ -s "$tmp/named" ] || fail "$what's README names nothing that the archive holds"
    while read -r path; do
        [ -e "$top/$path" ] || fail "$what's README names $path, which the archive lacks"
    done <"$tmp/named"
    [ "$what" = "linux-$machine" ] || continue
    # Its sh blocks, in order: the manual page read in place, the install,
    # the removal; the prefix is one of the test's.
    awk -v dir="$tmp/blocks.$what" '/^```sh$/ { n++; inside = 1; next }
        /^```$/ { inside = 0; next }
        inside { print > (dir "." n) }' "$top/README"
    for n in 1 2 3; do
        [ -s "$tmp/blocks.$what.$n" ] || { fail "$what's README has no command block $n"; continue 2; }
    done
    prefix=$tmp/prefix.$what
    sed "s|^prefix=.*|prefix='$prefix'|" "$tmp/blocks.$what.2" >"$tmp/install.sh"
    sed "s|^prefix=.*|prefix='$prefix'|" "$tmp/blocks.$what.3" >"$tmp/remove.sh"
    (cd "$top" && "${posix_sh[@]}" "$tmp/install.sh") >"$tmp/install.log" 2>&1 ||
        fail "$what's README install fails under ${posix_sh[*]}: $(cat "$tmp/install.log")"
    "$prefix/bin/tolva-hello" >"$tmp/installed.out" 2>"$tmp/installed.err" ||
        fail "the program that $what's README installs does not run"
    "$top/bin/tolva-hello" | cmp -s - "$tmp/installed.out" ||
        fail "the program that $what's README installs writes other bytes than the archive's"
    [ "$(wc -l <"$tmp/installed.out")" -eq 2 ] || fail "the installed program does not write two lines"
    [ -s "$tmp/installed.err" ] && fail "the installed program writes to stderr: $(cat "$tmp/installed.err")"
    [ -f "$prefix/share/man/man1/tolva-hello.1.gz" ] || fail "$what's README installs no manual page"
    if command -v man >/dev/null; then
        (cd "$top" && MANPAGER=cat PAGER=cat MANWIDTH=80 "${posix_sh[@]}" "$tmp/blocks.$what.1") \
            >"$tmp/man.out" 2>&1 && grep -q 'TOLVA-HELLO' "$tmp/man.out" ||
            fail "$what's README's '$(cat "$tmp/blocks.$what.1")' shows no page: $(head -n 3 "$tmp/man.out")"
    fi
    (cd "$top" && "${posix_sh[@]}" "$tmp/remove.sh") >"$tmp/remove.log" 2>&1 ||
        fail "$what's README removal fails: $(cat "$tmp/remove.log")"
    left=$(find "$prefix" -type f)
    [ -z "$left" ] || fail "$what's README removal leaves $left"
done

# refused LOG WHAT: a release in the clone beside WHAT is refused within
# seconds, saying that another runs; its output in LOG.
refused() {
    local log=$1 what=$2 start=$SECONDS
    if release "$clone" >"$log" 2>&1; then
        fail "a release beside $what succeeds"
    elif [ $((SECONDS - start)) -gt 10 ]; then
        fail "a release beside $what takes $((SECONDS - start)) s to stop"
    fi
    grep -q 'another release is running' "$log" ||
        fail "a release beside $what does not say that another runs: $(tail -n 3 "$log")"
}

# changed_refused TOP LOG NAMED WHAT: with a line added to main.cpp, the
# release of TOP, WHAT, is refused before anything is built, in a line
# that matches NAMED; its output in LOG.
changed_refused() {
    local top=$1 log=$2 named=$3 what=$4
    echo '// changed' >>"$top/main.cpp"
    if release "$top" >"$log" 2>&1; then
        fail "$what with main.cpp changed is released"
    fi
    grep -q "$named" "$log" ||
        fail "the refusal of $what does not name main.cpp: $(tail -n 5 "$log")"
    if grep -q 'release: building' "$log"; then
        fail "$what with main.cpp changed is built before it is refused"
    fi
}

# One release at a time in a clone.
release "$clone" >"$tmp/first.log" 2>&1 &
first=$!
started "$tmp/first.log" native
refused "$tmp/second.log" "a running one"
# From section 4 on, the tarball's own release.py runs, in a process of
# its own.
work=$(sed -n 's/^work //p' "$clone/build/release.work")
[ -n "$work" ] || setup_error "the release recorded no work folder" "$clone/build/release.work"
pgrep -f -- "python3[^ ]* -I $work/tolva-hello-$version/tools/release.py continue " >/dev/null ||
    fail "no process of its own runs the tarball's release.py: $(pgrep -af release.py)"
wait "$first" || setup_error "the first release failed" "$tmp/first.log"
same_sums "$base" "$clone/build/release" "the first release, with a second started beside it, differs"

# The release's own process killed outright while it packs: every process
# that it started holds the lock, so a second release is refused until the
# last of them has ended; the next one then removes what the first left.
# Its cpack takes half a minute longer, so that one of them outlives it.
mkdir "$tmp/tmp.kill" "$tmp/slow" || setup_error "cannot make a TMPDIR"
real_cpack=$(command -v cpack) || setup_error "no cpack on PATH"
printf '#!/bin/sh\nsleep 30\nexec "%s" "$@"\n' "$real_cpack" >"$tmp/slow/cpack" &&
    chmod 755 "$tmp/slow/cpack" || setup_error "cannot make the slow cpack"
(cd "$clone" && TMPDIR=$tmp/tmp.kill PATH=$tmp/slow:$PATH exec setsid python3 tools/release.py) \
    >"$tmp/kill.log" 2>&1 &
leader=$!
for ((i = 0; i < 1200; i++)); do
    grep -q 'release: 5/12 packages' "$tmp/kill.log" && break
    sleep 0.1
done
grep -q 'release: 5/12 packages' "$tmp/kill.log" || setup_error "the release never started packing" "$tmp/kill.log"
work=$(sed -n 's/^work //p' "$clone/build/release.work")
[ -n "$work" ] || setup_error "the release recorded no work folder" "$clone/build/release.work"
# of_the_first: the processes, the killed one aside, that work in its folder.
of_the_first() {
    local dir pid
    for dir in /proc/[0-9]*; do
        pid=${dir#/proc/}
        [ "$pid" = "$leader" ] && continue
        case "$(readlink "$dir/cwd" 2>/dev/null) $(tr '\0' ' ' 2>/dev/null <"$dir/cmdline")" in
            *"$work"*) echo "$pid" ;;
        esac
    done
}
kill -KILL "$leader" || setup_error "cannot kill the release"
wait "$leader" 2>/dev/null
if [ -z "$(of_the_first)" ]; then
    setup_error "the release had no process of its own left running when it was killed"
fi
refused "$tmp/refused.log" "the processes of a killed one"
grep -q "$work" "$tmp/refused.log" ||
    fail "the refusal does not name the first release's work folder: $(tail -n 3 "$tmp/refused.log")"
flock -w 300 "$clone/build/release.lock" true ||
    setup_error "the killed release's processes still hold the lock after five minutes"
left=$(of_the_first)
[ -z "$left" ] || fail "the lock is free while processes of the killed release run: $left"
release "$clone" >"$tmp/after.log" 2>&1 ||
    fail "the release after a killed one fails: $(tail -n 5 "$tmp/after.log")"
grep -q "removed what a release that was killed left: $work" "$tmp/after.log" ||
    fail "the release after a killed one does not say that it removed $work"
[ -e "$work" ] && fail "the release after a killed one leaves its work folder $work"
same_sums "$base" "$clone/build/release" "the release after a killed one differs"

# Ctrl-C during the static builds, with a last release and without one.
for last in kept none; do
    [ "$last" = none ] && rm -rf "$clone/build/release"
    mkdir "$tmp/tmp.$last" || setup_error "cannot make a TMPDIR"
    (cd "$clone" && TMPDIR=$tmp/tmp.$last exec setsid python3 tools/release.py) \
        >"$tmp/int.log" 2>&1 &
    leader=$!
    started "$tmp/int.log" static-
    kill -INT -- "-$leader" || setup_error "cannot send SIGINT to the release"
    wait "$leader"
    # The release ends what it started, then cleans up.
    flock -w 60 "$clone/build/release.lock" true ||
        fail "$last: the release still holds its lock a minute after SIGINT"
    left=$(find "$tmp/tmp.$last" -mindepth 1 -maxdepth 1)
    [ -z "$left" ] || fail "$last: SIGINT leaves under TMPDIR: $left"
    [ -e "$clone/build/release.new" ] && fail "$last: SIGINT leaves build/release.new"
    [ -e "$clone/build/release.work" ] && fail "$last: SIGINT leaves build/release.work"
    if [ "$last" = kept ]; then
        same_sums "$base" "$clone/build/release" "SIGINT does not leave the last release as it was"
    elif [ -e "$clone/build/release" ]; then
        fail "SIGINT, with no last release, leaves build/release"
    fi
done

# A signing key that KEYS does not hold, looked for in a GnuPG home of the
# test's own: gpg would make the builder's ~/.gnupg to look in.
rm -rf "$clone/build/release"
key=0123456789ABCDEF0123456789ABCDEF01234567
mkdir -m 700 "$tmp/gnupg" || setup_error "cannot make a GnuPG home"
if (cd "$clone" && GNUPGHOME=$tmp/gnupg TOLVA_HELLO_SIGNING_KEY=$key python3 tools/release.py) \
    >"$tmp/key.log" 2>&1; then
    fail "a release signed by a key that KEYS lacks succeeds"
fi
grep -q 'release: building' "$tmp/key.log" && fail "a bogus signing key fails only after building"
grep -q "$key" "$tmp/key.log" || fail "the failure does not name the key: $(tail -n 5 "$tmp/key.log")"
[ -e "$clone/build/release/SHA256SUMS" ] && fail "a bogus signing key leaves a SHA256SUMS"
# The agent that gpg may have started for that home.
gpgconf --homedir "$tmp/gnupg" --kill gpg-agent 2>/dev/null

# A command of the release missing from PATH (here ninja, which only the
# builds run): refused before anything is built, naming it and its Debian
# package.
mkdir "$tmp/no-ninja" || setup_error "cannot make a PATH folder"
python=$(python3 -c 'import sys; print(sys.executable)') || setup_error "python3 names no executable"
ln -s "$python" "$tmp/no-ninja/python3" || setup_error "cannot link python3"
for tool in git dpkg-query dpkg cmake cpack tar gzip buildah fakeroot; do
    path=$(command -v "$tool") || continue
    ln -s "$path" "$tmp/no-ninja/$tool" || setup_error "cannot link $tool"
done
if (cd "$clone" && PATH=$tmp/no-ninja python3 tools/release.py) >"$tmp/no-ninja.log" 2>&1; then
    fail "a release with no ninja on PATH succeeds"
fi
grep -q '^  ninja-build (no ninja on PATH)$' "$tmp/no-ninja.log" ||
    fail "a release with no ninja on PATH does not name it: $(tail -n 5 "$tmp/no-ninja.log")"
grep -q 'release: building' "$tmp/no-ninja.log" && fail "a missing ninja fails only after building"

# A tracked file changed: refused before anything is built, naming it; the
# last release stays.
changed_refused "$clone" "$tmp/dirty.log" '^  main.cpp$' "a clone"
(cd "$clone" && git checkout -q main.cpp) || setup_error "cannot undo the change"

# The builder's git settings reach no byte: a clone checked out with CR LF
# line ends, and one whose .git/info/attributes leaves a file out of git
# archive and changes the line ends of the rest.
for setting in autocrlf export-ignore; do
    other=$tmp/clone.$setting
    case $setting in
        autocrlf) git clone -q -c core.autocrlf=true "$tree" "$other" ;;
        export-ignore)
            git clone -q "$tree" "$other" &&
                printf 'main.cpp export-ignore\n* text eol=crlf\n' >"$other/.git/info/attributes" &&
                (cd "$other" && git status --porcelain >/dev/null)
            ;;
    esac || setup_error "cannot make the clone with $setting"
    if [ "$setting" = autocrlf ] && ! grep -q "$(printf '\r')\$" "$other/CMakeLists.txt"; then
        setup_error "git clone -c core.autocrlf=true gave no CR LF line ends here"
    fi
    release "$other" >"$tmp/$setting.log" 2>&1 || {
        fail "a clone with $setting cannot be released: $(tail -n 5 "$tmp/$setting.log")"
        continue
    }
    same_sums "$base" "$other/build/release" "a clone with $setting gives another release"
done

# replace: a commit with main.cpp changed made to stand for HEAD, which
# git log then shows, while the files stay the commit's.
replace() {
    local replacement
    sed -i 's/111122/999922/' main.cpp && git commit -qam replacement &&
        replacement=$(git rev-parse HEAD) && git reset -q --hard HEAD~1 &&
        git replace HEAD "$replacement" && git log -1 --format=%s | grep -qx replacement &&
        grep -q 111122 main.cpp
}
# The next version, to which CMakeLists.txt alone is bumped.
bumped=${version%.*}.$((${version##*.} + 1))
# The commit's bytes alone. Each of these is refused before anything is
# built, naming its cause, and leaves build/ as it was: set_up CASE makes
# it in the clone, undo CASE takes it back.
set_up() {
    case $1 in
        replaced)
            # A commit with main.cpp changed stands for HEAD, and is
            # checked out: git status is clean.
            replace && git reset -q --hard && [ -z "$(git status --porcelain)" ] &&
                grep -q 999922 main.cpp
            ;;
        assume-unchanged)
            sed -i "s/^    VERSION $version\$/    VERSION 9.9.9/" CMakeLists.txt &&
                git update-index --assume-unchanged CMakeLists.txt &&
                [ -z "$(git status --porcelain)" ] && grep -q 'VERSION 9.9.9' CMakeLists.txt
            ;;
        news)
            sed -i "s/^    VERSION $version\$/    VERSION $bumped/" CMakeLists.txt &&
                git commit -qam "version $bumped" && grep -q "VERSION $bumped" CMakeLists.txt
            ;;
        link)
            mkdir -p build "$tmp/elsewhere" && ln -s "$tmp/elsewhere" build/release
            ;;
        relative-tmpdir) mkdir -p tmp ;;
    esac
}
undo() {
    case $1 in
        replaced) git replace -d "$(git rev-parse HEAD)" >/dev/null && git reset -q --hard ;;
        assume-unchanged)
            git update-index --no-assume-unchanged CMakeLists.txt && git checkout -q CMakeLists.txt
            ;;
        news) git reset -q --hard HEAD~1 ;;
        link) rm build/release ;;
        relative-tmpdir) rmdir tmp ;;
    esac
}
for case in replaced assume-unchanged news link relative-tmpdir; do
    (cd "$clone" && set_up "$case") || setup_error "cannot make the case $case"
    before=$(cd "$clone" && ls -A build 2>/dev/null)
    case $case in
        replaced) named='^  main.cpp$' ;;
        assume-unchanged) named='^  CMakeLists.txt$' ;;
        news) named="CMakeLists.txt.* $bumped, but NEWS.* $version: .*CMakeLists.txt and NEWS" ;;
        link) named="$clone/build/release must be a plain folder, and it is a symbolic link" ;;
        relative-tmpdir) named="TMPDIR 'tmp' is not an absolute path" ;;
    esac
    if [ "$case" = relative-tmpdir ]; then
        (cd "$clone" && TMPDIR=tmp python3 tools/release.py) >"$tmp/$case.log" 2>&1
    else
        release "$clone" >"$tmp/$case.log" 2>&1
    fi && fail "$case: the release succeeds"
    grep -q "$named" "$tmp/$case.log" ||
        fail "$case: the refusal does not name its cause: $(tail -n 5 "$tmp/$case.log")"
    grep -q 'release: building' "$tmp/$case.log" && fail "$case: refused only after building"
    grep -q 'Traceback' "$tmp/$case.log" && fail "$case: a traceback: $(cat "$tmp/$case.log")"
    [ "$(cd "$clone" && ls -A build 2>/dev/null)" = "$before" ] ||
        fail "$case: the refused release changes build/: $(cd "$clone" && ls -A build)"
    (cd "$clone" && undo "$case") || setup_error "cannot undo the case $case"
done
[ -L "$tmp/elsewhere" ] || [ -z "$(ls -A "$tmp/elsewhere")" ] ||
    fail "a refused release writes where build/release links to"

# One release for what must change nothing: a replace ref for the commit,
# not checked out, which git log shows instead of it; the builder's
# environment, with tools that would pack, compile, install and read the
# tree otherwise; a python3 of no package, first on PATH, which starts the
# release; an untracked tools/tarfile.py, which must not run.
(cd "$clone" && replace) || setup_error "cannot make the replace ref"
mkdir "$tmp/python" "$tmp/worktree" "$tmp/destdir" || setup_error "cannot make the folders"
cp "$(python3 -c 'import os, sys; print(os.path.realpath(sys.executable))')" "$tmp/python/python3" ||
    setup_error "cannot copy the interpreter"
"$tmp/python/python3" -c 'import tarfile' || setup_error "a copy of the interpreter does not run"
printf 'open("%s/tarfile-ran", "w").close()\nraise SystemExit("tools/tarfile.py ran")\n' "$tmp" \
    >"$clone/tools/tarfile.py" || setup_error "cannot write tools/tarfile.py"
(cd "$clone" && PATH=$tmp/python:$PATH TAR_OPTIONS=--exclude=bench GZIP=--rsyncable \
    CXXFLAGS=-fno-omit-frame-pointer LDFLAGS=-Wl,--no-gc-sections DESTDIR=$tmp/destdir \
    GIT_WORK_TREE=$tmp/worktree python3 tools/release.py) >"$tmp/environment.log" 2>&1 ||
    fail "a release with a replace ref, in the builder's environment, fails: $(tail -n 5 "$tmp/environment.log")"
same_sums "$base" "$clone/build/release" "a replace ref or the builder's environment changes the release"
[ -e "$tmp/tarfile-ran" ] && fail "an untracked tools/tarfile.py runs in the release"
[ -z "$(ls -A "$tmp/destdir")" ] || fail "the release installs into DESTDIR: $(ls -A "$tmp/destdir")"
rm "$clone/tools/tarfile.py"
(cd "$clone" && git replace -d "$(git rev-parse HEAD)" >/dev/null) || setup_error "cannot remove the replace ref"

# Stops: a terminal that hangs up, SIGINT during rpmbuild and during
# buildah's commit. Each leaves the last release, and nothing else: in
# build/, in its TMPDIR, or as rpm's build scripts in /var/tmp.
# stop_during NAME WORD DIR LEADER [MADE]: SIGINT to the session LEADER as
# soon as a process NAME, whose command line holds WORD, runs for the
# release whose TMPDIR is DIR (or a folder in it). Where the glob MADE is
# given, it waits until a file that matches it stands in the process's
# TMPDIR, or the process has run half a second. It fails where no such
# process runs while LEADER lives. Python reads /proc fast enough to catch
# a command of a tenth of a second.
stop_during() {
    python3 -c '
import glob, os, signal, sys, time
name, word, folder, leader = sys.argv[1], sys.argv[2].encode(), sys.argv[3], int(sys.argv[4])
made = sys.argv[5] if len(sys.argv) > 5 else None
def ours(pid):
    try:
        with open("/proc/%s/comm" % pid, "rb") as f:
            if f.read().strip() != name.encode():
                return False
        with open("/proc/%s/cmdline" % pid, "rb") as f:
            if word not in f.read().replace(b"\0", b" "):
                return False
        with open("/proc/%s/environ" % pid, "rb") as f:
            tmpdirs = [v[len("TMPDIR="):].decode() for v in f.read().split(b"\0")
                       if v.startswith(b"TMPDIR=")]
    except (OSError, UnicodeDecodeError):
        return False
    if not any(t == folder or t.startswith(folder + "/") for t in tmpdirs):
        return False
    seen.setdefault(pid, time.time())
    return made is None or time.time() - seen[pid] >= 0.5 or \
        any(glob.glob(os.path.join(t, made)) for t in tmpdirs)
seen = {}
deadline = time.time() + 600
while time.time() < deadline:
    if any(ours(pid) for pid in os.listdir("/proc") if pid.isdigit()):
        os.killpg(leader, signal.SIGINT)
        sys.exit(0)
    try:
        os.kill(leader, 0)
    except OSError:
        sys.exit(1)
    time.sleep(0.01)
sys.exit(1)
' "$@"
}
rpm_scripts() { find /var/tmp -maxdepth 1 -name 'rpm-tmp.*' 2>/dev/null | sort; }
# rpm_left DIR: the build scripts in /var/tmp, new since the stop, of the
# release whose TMPDIR is DIR: they name its folders. Another job's
# rpmbuild may write its own there meanwhile.
rpm_left() {
    rpm_scripts | comm -13 "$tmp/rpm-before" - | while read -r script; do
        grep -q -F "$1/" "$script" 2>/dev/null && echo "$script"
    done
}
for stop in hangup rpmbuild buildah-commit; do
    dir=$tmp/tmp.$stop
    mkdir "$dir" || setup_error "cannot make a TMPDIR"
    rpm_scripts >"$tmp/rpm-before"
    case $stop in
        hangup)
            # The release on a pty of its own, whose other side is closed
            # once it builds the static programs: SIGHUP, and every write
            # to the terminal fails (EIO).
            (cd "$clone" && TMPDIR=$dir python3 -c '
import os, pty, sys
pid, fd = pty.fork()
if pid == 0:
    os.execvp("python3", ["python3", "tools/release.py"])
seen = b""
with open(sys.argv[1], "wb") as log:
    while b"release: building static-" not in seen:
        try:
            block = os.read(fd, 4096)
        except OSError:
            break
        if not block:
            break
        log.write(block)
        seen = seen[-100:] + block
os.close(fd)
_, status = os.waitpid(pid, 0)
sys.exit(os.WEXITSTATUS(status) if os.WIFEXITED(status) else 128 + os.WTERMSIG(status))
' "$tmp/$stop.log")
            status=$?
            grep -q 'release: building static-' "$tmp/$stop.log" ||
                setup_error "the release on a pty never built the static programs" "$tmp/$stop.log"
            [ "$status" -eq 129 ] ||
                fail "hangup: the release ends with status $status, not 129 (stopped by SIGHUP)"
            ;;
        *)
            (cd "$clone" && TMPDIR=$dir exec setsid python3 tools/release.py) >"$tmp/$stop.log" 2>&1 &
            leader=$!
            # rpmbuild's build script runs, or buildah's commit has made
            # its temporary folder.
            case $stop in
                rpmbuild) process=sh word=rpm-tmp. made= ;;
                buildah-commit) process=buildah word=' commit ' made='buildah*' ;;
            esac
            if ! stop_during "$process" "$word" "$dir" "$leader" ${made:+"$made"}; then
                kill -INT -- "-$leader" 2>/dev/null
                wait "$leader"
                setup_error "the release never ran $process ($word)" "$tmp/$stop.log"
            fi
            wait "$leader"
            status=$?
            [ "$status" -eq 130 ] ||
                fail "$stop: the release ends with status $status, not 130 (stopped by SIGINT)"
            ;;
    esac
    flock -w 60 "$clone/build/release.lock" true ||
        fail "$stop: the release still holds its lock a minute after it was stopped"
    left=$(find "$dir" -mindepth 1 -maxdepth 1)
    [ -z "$left" ] || fail "$stop: the stopped release leaves in TMPDIR: $left"
    left=$(rpm_left "$dir")
    [ -z "$left" ] || fail "$stop: the stopped release leaves in /var/tmp: $left"
    left=$(find "$clone/build" -mindepth 1 -maxdepth 1 ! -name release ! -name release.lock)
    [ -z "$left" ] || fail "$stop: the stopped release leaves in build/: $left"
    same_sums "$base" "$clone/build/release" "$stop: the stopped release does not leave the last as it was"
done

# A commit ten minutes ahead of this machine's clock: the sources that
# the builds read carry the time of now, the tarball's the commit's.
ahead=$(($(date +%s) + 600))
(cd "$clone" && GIT_COMMITTER_DATE="@$ahead +0000" git commit -q --allow-empty -m ahead) ||
    setup_error "cannot make a commit ahead of the clock"
if release "$clone" >"$tmp/ahead.log" 2>&1; then
    TZ=UTC0 tar -tvzf "$clone/build/release/tolva-hello-$version.tar.gz" >"$tmp/ahead.list" ||
        fail "the source tarball of a commit ahead of the clock cannot be read"
    stamp=$(TZ=UTC0 date -d "@$ahead" '+%Y-%m-%d %H:%M')
    grep -v -F " $stamp " "$tmp/ahead.list" >"$tmp/ahead.other" &&
        fail "the tarball of a commit ahead of the clock holds other times: $(head -n 3 "$tmp/ahead.other")"
    sed 's/^[0-9a-f]*  //' "$base/SHA256SUMS" >"$tmp/want.names"
    sed 's/^[0-9a-f]*  //' "$clone/build/release/SHA256SUMS" >"$tmp/got.names"
    cmp -s "$tmp/want.names" "$tmp/got.names" ||
        fail "the release of a commit ahead of the clock has other files: $(diff "$tmp/want.names" "$tmp/got.names")"
else
    fail "a commit ahead of the clock cannot be released: $(tail -n 5 "$tmp/ahead.log")"
fi
(cd "$clone" && git reset -q --hard HEAD~1) || setup_error "cannot undo the commit ahead of the clock"

# From the unpacked tarball: the same files; edited, refused.
for kind in whole edited; do
    mkdir "$tmp/$kind" && tar -xzf "$base/tolva-hello-$version.tar.gz" -C "$tmp/$kind" ||
        setup_error "cannot unpack the source tarball"
    top=$(echo "$tmp/$kind"/tolva-hello-*)
    if [ "$kind" = whole ]; then
        release "$top" >"$tmp/whole.log" 2>&1 || {
            fail "the unpacked tarball cannot be released: $(tail -n 5 "$tmp/whole.log")"
            continue
        }
        grep -v '\.buildinfo$' "$base/SHA256SUMS" >"$tmp/want"
        grep -v '\.buildinfo$' "$top/build/release/SHA256SUMS" >"$tmp/got"
        cmp -s "$tmp/want" "$tmp/got" || {
            fail "the release from the unpacked tarball differs:"
            diff "$tmp/want" "$tmp/got" >&2
        }
        grep -qx 'Source-Date-Epoch-From: the source.s MANIFEST' "$top"/build/release/*.buildinfo ||
            fail "its .buildinfo does not say that its epoch came from MANIFEST"
    else
        changed_refused "$top" "$tmp/edited.log" 'changed: main.cpp' "an unpacked tarball"
    fi
done

[ "$failed" -eq 0 ] && echo "release: one at a time, killed outright, SIGINT, a bogus key, a missing ninja, a changed clone, the builder's git settings, the commit's bytes alone, the builder's environment, a hangup, stops in rpmbuild and buildah, a commit ahead of the clock and the unpacked tarball as they must be"
finish
