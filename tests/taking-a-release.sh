#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Runs the commands of the README's "Taking a release" on a release, as a
# user who takes it would: as USER, with umask 077, who may use sudo, in a
# folder with the release's files. Each command runs as it is written, but
# for what this machine needs:
#
#   /usr/local         a prefix of the test's own
#   rpm                --root and --nodeps: a Debian machine's rpm has its
#                      own empty database, which knows no glibc
#   podman run         podman as root, in a store of the test's own, with
#                      the open files and processes that this machine lets
#                      a container have, no pids limit (cgroups may lack
#                      its controller) and no network (nor its firewall's
#                      tools); a platform that this machine cannot
#                      run (no binfmt for it) is created and inspected
#                      instead of run; where podman's runtime cannot start
#                      a container here (crun where both cgroup versions
#                      are mounted), runc, as README.md says, and the test
#                      says so
#   skopeo to docker   an archive that docker load would take, and an OCI
#                      layout in place of a registry: there is no docker
#                      daemon or registry here
#   gpg                against a copy of the release signed by a key made
#                      here, with a KEYS of its own: a release made in CI is
#                      not signed
#
# A command whose comment is a command ("# sudo apt remove tolva-hello")
# undoes it, which is run and checked too. The README.txt of each .zip
# checks that zip with certutil and Get-FileHash, and names no file that
# the release lacks. This installs the .deb on this
# machine, and removes it again: .ci/run runs it on a machine of its own.
#
#   taking-a-release.sh RELEASE USER WANT WINDOWS-WANT
#
# WANT and WINDOWS-WANT are files of the two lines' exact bytes, as the
# suites of a Linux and a Windows build have them.
# The exit statuses are the harness's (tests/harness.sh).
set -u
name=taking-a-release
here=$(cd "$(dirname "$0")" && pwd)
. "$here/harness.sh"
[ $# -eq 4 ] || usage "taking-a-release.sh RELEASE USER WANT WINDOWS-WANT"
release=$(cd "$1" && pwd) || setup_error "no folder $1"
user=$2 want=$3 want_crlf=$4
[ -f "$want" ] && [ -f "$want_crlf" ] || setup_error "no files of the expected bytes"
while read -r tool package; do
    need "$tool" "$package"
done <<EOF
sudo sudo
runuser util-linux
apt apt
rpm rpm
gpg gnupg
podman podman
skopeo skopeo
node nodejs
unzip unzip
wine wine
EOF
id "$user" >/dev/null 2>&1 || setup_error "no user $user"
[ "$(id -u)" -eq 0 ] || setup_error "it runs as root, to install and remove the .deb"

scratch
chmod 755 "$tmp"
# The user's folder holds the release; the prefix is where /usr/local was.
folder=$tmp/user prefix=$tmp/prefix
mkdir "$folder" "$prefix" && cp "$release"/* "$folder" && chmod 755 "$prefix" &&
    chown -R "$user:" "$folder" || setup_error "cannot make the user's folder"

# The commands, one a line, continued lines joined, in blocks that a
# blank line ends.
commands=$(awk '
    /^## / { section = ($0 == "## Taking a release") }
    section && /^```sh$/ { inside = 1; next }
    inside && /^```$/ { inside = 0; print ""; next }
    inside {
        line = line $0
        if (line ~ /(\\|&&)$/) { sub(/\\$/, "", line); line = line " "; next }
        gsub(/  +/, " ", line)
        print line
        line = ""
    }' "$here/../README.md")
[ -n "$commands" ] || setup_error "README.md has no commands under \"Taking a release\""

# as_user COMMAND: the user's shell runs it, with umask 077, in the folder.
as_user() {
    runuser -u "$user" -- bash -c "umask 077 && cd $(printf '%q' "$1") && $2"
}
# same_out WHAT COMMAND...: the command must write the two lines.
same_out() {
    local what=$1
    shift
    "$@" >"$tmp/out" 2>"$tmp/err" || {
        fail "$what: status $?: $(head -c 300 "$tmp/err")"
        return
    }
    same_bytes "$want" "$tmp/out" "$what: not the two lines"
}

rpmroot=$tmp/rpmroot
gnupg=$tmp/gnupg
podman=(podman --root "$tmp/podman/root" --runroot "$tmp/podman/run"
    --storage-driver vfs)
# podman's default limits are higher than some machines let a container
# set, a machine's cgroups may lack the controller of its pids limit, and
# its firewall the tools of podman's network (nft), which the program does
# not use.
run_opts="--ulimit nofile=1024:1024 --ulimit nproc=1024:1024 --pids-limit 0 --network none"
export HOME=$tmp/home
mkdir -p "$HOME" "$gnupg" "$tmp/podman" && chmod 700 "$gnupg" ||
    setup_error "cannot make the folders"

# podman_run COMMAND: README's podman command, with the options above and
# the runtime that can run here; its output in $tmp/out and $tmp/err, its
# status in status.
runtime=''
podman_run() {
    (cd "$folder" && eval "$state${1/podman run/${podman[*]} $runtime run $run_opts}") \
        >"$tmp/out" 2>"$tmp/err"
    status=$?
}

# qemu_of ARCH: qemu's name for an OCI architecture, as binfmt names it.
qemu_of() {
    case $1 in
        amd64) echo x86_64 ;;
        386) echo i386 ;;
        arm64) echo aarch64 ;;
        mips64le) echo mips64el ;;
        mipsle) echo mipsel ;;
        *) echo "$1" ;;
    esac
}

ran=0
state=''
while IFS= read -r line; do
    if [ -z "$line" ]; then
        state=''
        continue
    fi
    ran=$((ran + 1))
    command=${line%%#*} undo=''
    case $line in
        *'# sudo '*) undo=${line#*# } ;;
    esac
    echo "taking-a-release: $line"
    case $command in
        "sha256sum "*)
            as_user "$folder" "$command" >"$tmp/log" 2>&1 ||
                fail "'$command' fails: $(cat "$tmp/log")"
            ;;
        "gpg "*)
            # A signed copy: a key made here, KEYS with it, SHA256SUMS.asc.
            signed=$tmp/signed
            mkdir -p "$signed" && mkdir -m 700 "$tmp/key" && cp "$folder/SHA256SUMS" "$signed" &&
                gpg --homedir "$tmp/key" --batch --quiet --passphrase '' \
                    --quick-gen-key 'tolva-hello test <test@example.org>' ed25519 sign 1d 2>/dev/null &&
                gpg --homedir "$tmp/key" --armor --export test@example.org >"$signed/KEYS" &&
                gpg --homedir "$tmp/key" --batch --armor --detach-sign \
                    --output "$signed/SHA256SUMS.asc" "$signed/SHA256SUMS" 2>/dev/null ||
                setup_error "cannot make a signed copy of the release"
            chown -R "$user:" "$signed" "$gnupg"
            as_user "$signed" "export GNUPGHOME=$gnupg && $command" >"$tmp/log" 2>&1 ||
                fail "'$command' fails: $(cat "$tmp/log")"
            gpgconf --homedir "$tmp/key" --kill gpg-agent 2>/dev/null
            runuser -u "$user" -- env GNUPGHOME="$gnupg" gpgconf --kill gpg-agent 2>/dev/null
            ;;
        "sudo apt "*)
            # Where apt asks whether to go on, the user says yes.
            as_user "$folder" "$command <<<y" >"$tmp/log" 2>&1 ||
                fail "'$command' fails: $(tail -n 5 "$tmp/log")"
            same_out "the installed program" runuser -u nobody -- tolva-hello
            as_user "$folder" "$undo <<<y" >"$tmp/log" 2>&1 ||
                fail "'$undo' fails: $(tail -n 5 "$tmp/log")"
            command -v tolva-hello >/dev/null && fail "'$undo' leaves tolva-hello"
            ;;
        "sudo rpm "*)
            mkdir -p "$rpmroot" && rpm --root "$rpmroot" --initdb ||
                setup_error "cannot make a root for rpm"
            rpm_here="rpm --root $rpmroot --nodeps"
            as_user "$folder" "${command/rpm/$rpm_here}" >"$tmp/log" 2>&1 ||
                fail "'$command' fails: $(cat "$tmp/log")"
            same_out "the program that rpm installed" runuser -u nobody -- "$rpmroot/usr/bin/tolva-hello"
            as_user "$folder" "${undo/rpm/$rpm_here}" >"$tmp/log" 2>&1 ||
                fail "'$undo' fails: $(cat "$tmp/log")"
            [ -e "$rpmroot/usr/bin/tolva-hello" ] && fail "'$undo' leaves the program"
            ;;
        "tar "* | "sudo rm "*)
            as_user "$folder" "${command//\/usr\/local/$prefix}" >"$tmp/log" 2>&1 ||
                fail "'$command' fails: $(cat "$tmp/log")"
            if [ "${command%% *}" = tar ]; then
                # Installed by a user with umask 077: every user may run
                # and read it.
                same_out "the program installed from the archive" \
                    runuser -u nobody -- "$prefix/bin/tolva-hello"
                runuser -u nobody -- gzip -t "$prefix/share/man/man1/tolva-hello.1.gz" ||
                    fail "another user cannot read the installed manual page"
            else
                left=$(find "$prefix" -type f)
                [ -z "$left" ] && continue
                fail "'$command' leaves $left"
            fi
            ;;
        "node "*)
            same_out "'$command'" as_user "$folder" "$command"
            ;;
        "image="*)
            state="$command; "
            ;;
        "podman "*)
            platform=$(sed -n 's/.*--platform \([^ ]*\).*/\1/p' <<<"$command")
            arch=${platform#*/}
            if [ -n "$platform" ] && [ "$arch" != "$("${podman[@]}" info --format '{{.Host.Arch}}' 2>/dev/null)" ] &&
                [ ! -e "/proc/sys/fs/binfmt_misc/qemu-$(qemu_of "${arch%%/*}")" ]; then
                # Not runnable here: the platform's image must be the one
                # that the command takes.
                created=$(cd "$folder" && eval "$state${command/podman run --rm/${podman[*]} create}" 2>"$tmp/err") ||
                    { fail "'$command', as create, fails: $(tail -n 3 "$tmp/err")"; continue; }
                got=$("${podman[@]}" inspect --format '{{.Image}}' "$created" 2>/dev/null)
                got_arch=$("${podman[@]}" image inspect --format '{{.Architecture}}' "$got" 2>/dev/null)
                [ "$got_arch" = "${arch%%/*}" ] ||
                    fail "'$command' takes the image for '$got_arch', not $platform"
                "${podman[@]}" rm "$created" >/dev/null 2>&1
            else
                podman_run "$command"
                # 125 and 126 are podman's own: it, or its runtime, could not
                # start the container.
                if { [ "$status" -eq 125 ] || [ "$status" -eq 126 ]; } && [ -z "$runtime" ] &&
                    [ "$("${podman[@]}" info --format '{{.Host.OCIRuntime.Name}}' 2>/dev/null)" != runc ] &&
                    command -v runc >/dev/null; then
                    why=$(grep -v '^time=' "$tmp/err" | tail -n 1)
                    runtime="--runtime runc"
                    podman_run "$command"
                    if [ "$status" -eq 0 ]; then
                        echo "taking-a-release: podman's runtime cannot start a container here ($why): runc instead, as README.md says"
                    else
                        runtime=''
                    fi
                fi
                grep -v '^\(Getting image source\|Copying\|Writing manifest\|Storing signatures\)' \
                    "$tmp/err" >"$tmp/err.kept"
                if [ "$status" -ne 0 ]; then
                    fail "'$command' fails: $(tail -n 3 "$tmp/err.kept")"
                else
                    same_bytes "$want" "$tmp/out" "'$command': not the two lines"
                fi
            fi
            ;;
        "skopeo "*)
            to=${command##* }
            case $to in
                docker-daemon:*) here_to=docker-archive:$tmp/docker.tar:${to#docker-daemon:} ;;
                docker://*) here_to=oci:$tmp/registry:latest ;;
                *) fail "no place here for '$to'"; continue ;;
            esac
            (cd "$folder" && eval "$state${command% *} $here_to") >"$tmp/log" 2>&1 ||
                fail "'$command' fails: $(tail -n 3 "$tmp/log")"
            ;;
        *)
            fail "README.md's '$command' is a command this test does not know"
            ;;
    esac
done <<<"$commands"

# What the README says in prose: the zips under Wine.
# Wine as the suites run it (tests/wine-session.sh), in this test's folder.
export WINEPREFIX=$tmp/wine/prefix WINEDEBUG=-all
"$BASH" "$here/wine-session.sh" start wine || setup_error "Wine cannot start"
for zip in "$folder"/tolva-hello-*-win32.zip "$folder"/tolva-hello-*-win64.zip; do
    top=$(basename "$zip" .zip)
    unzip -q "$zip" -d "$tmp/windows" || { fail "unzip cannot unpack $top.zip"; continue; }
    env -u TMPDIR wine "$tmp/windows/$top/bin/tolva-hello.exe" \
        >"$tmp/out" 2>"$tmp/err" || fail "$top's program fails under Wine"
    same_bytes "$want_crlf" "$tmp/out" "$top's program: not the two lines"
    # README.txt: the file that its two commands hash is this zip, and each
    # file that it names, in the gpg commands or as a file of a release, is
    # one that SHA256SUMS lists, or SHA256SUMS and its signature.
    tr -d '\r' <"$tmp/windows/$top/README.txt" >"$tmp/readme" ||
        { fail "$top.zip has no README.txt"; continue; }
    certutil=$(sed -nE 's/^ +certutil -hashfile ([^ ]+) SHA256$/\1/p' "$tmp/readme")
    get_filehash=$(sed -nE 's/^ +\(Get-FileHash ([^ ]+)\)\.Hash$/\1/p' "$tmp/readme")
    [ "$certutil" = "$top.zip" ] && [ "$get_filehash" = "$top.zip" ] ||
        fail "$top's README.txt hashes '$certutil' with certutil and '$get_filehash' with Get-FileHash, not $top.zip"
    {
        sed -nE 's/^ +gpg --(import|verify) //p' "$tmp/readme" | tr ' ' '\n'
        grep -oE 'tolva-hello[-_][A-Za-z0-9._-]+\.(zip|tar\.gz)' "$tmp/readme"
    } | sort -u | while IFS= read -r named; do
        case $named in
            # The signature and KEYS are only in a signed release.
            SHA256SUMS | SHA256SUMS.asc | KEYS) ;;
            *) awk -v f="$named" '$2 == f { found = 1 } END { exit !found }' \
                "$folder/SHA256SUMS" || echo "$named" ;;
        esac
    done >"$tmp/unknown"
    [ -s "$tmp/unknown" ] &&
        fail "$top's README.txt names files that the release lacks: $(tr '\n' ' ' <"$tmp/unknown")"
done
"$BASH" "$here/wine-session.sh" stop wine

"${podman[@]}" system reset --force >/dev/null 2>&1
[ "$failed" -eq 0 ] && echo "taking-a-release: $ran commands of README.md hold, and the zips' README.txt"
finish
