#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Runs the commands of README.md's "Taking a release" on a release. It
# runs those of doc/running.md ("The WebAssembly module", "The image")
# too. It runs them as a user who takes the release would: as USER, with
# umask 077, who may use sudo, in a folder with the release's files. Each
# command runs as it is written, but for what this machine needs:
#
#   /usr/local         a prefix of the test's own
#   rpm                --root and --nodeps: a Debian machine's rpm has its
#                      own empty database, which knows no glibc
#   podman run         podman as root, with the settings that release.py
#                      gives the containers tools, in a store of the test's
#                      own. That store's settings also drop the pids limit
#                      (cgroups may lack its controller) and the network
#                      (the firewall may lack its tools). The hard limit of
#                      open files is 20,000 at most. A platform that this
#                      machine cannot run is created and inspected instead:
#                      it runs where its binfmt handler has the F flag.
#                      Where podman's runtime cannot start a container here
#                      (crun where both cgroup versions are mounted), the
#                      test uses runc, as doc/running.md says, and says so.
#   skopeo to docker   an archive that docker load would take, and an OCI
#                      layout in place of a registry: there is no docker
#                      daemon or registry here
#   gpg                a release made in CI is not signed. So it runs on a
#                      copy signed by a key made here, with a KEYS of its
#                      own, which a copy of README.md lists. It must print
#                      that key's fingerprint. Then it runs on a forgery:
#                      a key of the same name in KEYS, an archive changed,
#                      and SHA256SUMS signed by that key. It must print no
#                      fingerprint that the list holds.
#
#   grep -F END SHA256SUMS | sha256sum -c
#                      in a folder of its own that holds the one file whose
#                      name ends as END and SHA256SUMS, as a user who took
#                      that file alone has them; with this machine's
#                      sha256sum and with BusyBox's, where busybox is
#                      installed, each of which must say "FILE: OK", and
#                      fail once the file is damaged
#   skopeo             with podman's settings and store
#
# A command whose comment is a command ("# sudo apt remove tolva-hello")
# undoes it, which is run and checked too. The image's tags that no
# command names for another platform must stay on this machine's.
#
# Each ARM archive runs under qemu-user on every processor that its row of
# the README's table names, as qemu names them ("ARM1176JZF-S" is qemu's
# arm1176). Where the row names `armv8l`, a 64-bit ARM that runs a 32-bit
# system, it also runs on qemu-arm's max, an ARMv8-A in AArch32. A row
# that sends a processor to a file that does not run there fails. A release
# that is not signed must say so in a file UNSIGNED that SHA256SUMS lists,
# and hold no KEYS without a key. The README.txt of each .zip checks that
# zip with certutil and Get-FileHash, finds its one line of SHA256SUMS with
# findstr, and names no file that the release lacks. This installs the .deb
# on this machine, and removes it again: .ci/run runs it on a machine of
# its own.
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
qemu-arm qemu-user
qemu-aarch64 qemu-user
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
# blank line ends: read as CI reads the README's other commands.
commands=''
while IFS='|' read -r document heading; do
    found=$(python3 "$here/readme_blocks.py" "$here/../$document" "$heading" --blocks) ||
        setup_error "cannot read the commands of $document's \"$heading\""
    [ -n "$found" ] || setup_error "$document has no commands under \"$heading\""
    commands="$commands$found

"
done <<EOF
README.md|Taking a release
doc/running.md|The WebAssembly module
doc/running.md|The image
EOF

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
export HOME=$tmp/home
mkdir -p "$HOME" || setup_error "cannot make the folders"

# containers COMMAND...: COMMAND with the settings that release.py gives
# the containers tools, for a store of the test's own; as root, in a mount
# namespace whose /var/lib/containers is empty. Beyond them, a container
# has no pids limit (cgroups may lack its controller) and no network (nor
# its firewall's tools, nft), which the program does not use.
containers_py='import os, sys
sys.path.insert(0, sys.argv[1])
import release
env = release.containers_environment(sys.argv[2], os.environ)
with open(env["CONTAINERS_CONF"], "a") as conf:
    conf.write("[containers]\npids_limit = 0\nnetns = \"none\"\n")
command = release.containers_masked(sys.argv[3:])
os.execvpe(command[0], command, env)'
containers() {
    python3 -B -c "$containers_py" "$here/../tools" "$tmp/store" "$@"
}
# The open files that podman lets a container have by default are more
# than many machines let it set: README's commands must run where the hard
# limit is 20,000.
limit=''
case $(ulimit -Hn) in
    unlimited) limit='prlimit --nofile=20000:20000 --' ;;
    *) [ "$(ulimit -Hn)" -gt 20000 ] && limit='prlimit --nofile=20000:20000 --' ;;
esac

# podman_run COMMAND: README's podman command as it stands, with the
# runtime that can run here; its output in $tmp/out and $tmp/err, its
# status in status.
runtime=''
podman_run() {
    # shellcheck disable=SC2086
    (cd "$folder" && containers $limit bash -c "$state${1/podman run/podman $runtime run}") \
        >"$tmp/out" 2>"$tmp/err"
    status=$?
}

# qemu_of ARCH: qemu's name for an OCI architecture, as binfmt names it,
# for the platforms that doc/running.md runs on another machine.
qemu_of() {
    case $1 in
        arm64) echo aarch64 ;;
        *) echo "$1" ;;
    esac
}
# runs_foreign QEMU: the kernel hands the programs of qemu-QEMU's machine to
# a handler that runs a FROM scratch image's: enabled, and with the F flag,
# opened when it is registered, as qemu-user-static's are (qemu-user-binfmt's
# handler is looked up in the container, where there is none).
runs_foreign() {
    [ -f "/proc/sys/fs/binfmt_misc/qemu-$1" ] &&
        grep -qx enabled "/proc/sys/fs/binfmt_misc/qemu-$1" &&
        grep -q '^flags: *[A-Z]*F' "/proc/sys/fs/binfmt_misc/qemu-$1"
}
# The tags that doc/running.md gives to another platform's image, and this
# machine's platform, as podman names it.
foreign_tags=' '
host_arch=$(containers podman info --format '{{.Host.Arch}}' 2>/dev/null)
[ -n "$host_arch" ] || setup_error "podman cannot say this machine's platform"

# check_alone COMMAND: README's check of one file with any sha256sum
# ("grep -F END SHA256SUMS | sha256sum -c"), in a folder that holds that
# file and SHA256SUMS alone, by this machine's sha256sum and by BusyBox's;
# each must say that the file is OK, and fail once it is damaged.
check_alone() {
    local end taken alone shas sha bin path
    end=$(awk '{ print $3 }' <<<"$1")
    taken=$(awk -v end="$end" 'length($2) >= length(end) &&
        substr($2, length($2) - length(end) + 1) == end { print $2 }' "$folder/SHA256SUMS")
    [ -n "$end" ] && [ -n "$taken" ] && [ "$(wc -l <<<"$taken")" -eq 1 ] ||
        { fail "'$1' names no one file of the release by the end of its name"; return; }
    alone=$tmp/alone bin=$tmp/busybox
    mkdir -p "$alone" "$bin" && cp "$folder/$taken" "$folder/SHA256SUMS" "$alone" &&
        chown -R "$user:" "$alone" || setup_error "cannot make a folder of one file"
    shas=system
    if command -v busybox >/dev/null; then
        ln -sf "$(command -v busybox)" "$bin/sha256sum" && shas="$shas busybox"
    elif [ -n "${CI-}" ]; then
        fail "busybox is not installed (Debian: busybox): BusyBox's sha256sum is not tried; CI has every tool"
    else
        echo "taking-a-release: busybox is not installed (Debian: busybox): BusyBox's sha256sum is not tried"
    fi
    for sha in $shas; do
        path=$PATH
        [ "$sha" = busybox ] && path=$bin:$PATH
        runuser -u "$user" -- env PATH="$path" bash -c "umask 077 && cd $(printf '%q' "$alone") && $1" \
            >"$tmp/log" 2>&1
        status=$?
        [ "$status" -eq 0 ] && [ "$(cat "$tmp/log")" = "$taken: OK" ] ||
            fail "'$1', with the $sha sha256sum on $taken alone, gives status $status: $(cat "$tmp/log")"
    done
    # A damaged file: the same line must fail, with each of them.
    printf 'x' >>"$alone/$taken"
    for sha in $shas; do
        path=$PATH
        [ "$sha" = busybox ] && path=$bin:$PATH
        runuser -u "$user" -- env PATH="$path" bash -c "cd $(printf '%q' "$alone") && $1" \
            >"$tmp/log" 2>&1 && fail "'$1', with the $sha sha256sum, passes a damaged $taken"
    done
    rm -rf "$alone"
}

# run_on_processors: each ARM archive of README.md's table, under qemu-user
# (the qemu that its toolchain file names) on every processor that its row
# names, as qemu spells them: a name of the row, in lower case, that is one
# of qemu's, or one of qemu's with letters after it ("ARM926EJ-S" is arm926).
run_on_processors() {
    local row arch q cpus named file top cpu
    awk -F'|' '/^\|/ && $3 ~ /`tolva-hello-\*-linux-[a-z0-9_]+\.tar\.gz`/ {
            arch = $3; sub(/.*`tolva-hello-\*-linux-/, "", arch); sub(/\.tar\.gz`.*/, "", arch)
            print arch "\t" tolower($2)
        }' "$here/../README.md" >"$tmp/rows"
    while IFS="$(printf '\t')" read -r arch row; do
        q=$(sed -n 's/^set(qemu \([a-z0-9_]*\))$/\1/p' "$here/../cmake/toolchains/linux-$arch.cmake" 2>/dev/null)
        case $q in
            arm | aarch64) ;;
            *) continue ;;
        esac
        cpus=$("qemu-$q" -cpu help 2>/dev/null | awk 'NR > 1 && NF == 1 && $1 != "any" && $1 != "max" { print $1 }')
        [ -n "$cpus" ] || setup_error "qemu-$q lists no processors"
        named=$(tr -c 'a-z0-9-' '\n' <<<"$row" | awk -v cpus="$cpus" '
            BEGIN { n = split(cpus, cpu, "\n") }
            $0 ~ /[0-9]/ {
                best = ""
                for (i = 1; i <= n; i++) {
                    c = cpu[i]
                    if (index($0, c) == 1 && (length($0) == length(c) ||
                        substr($0, length(c) + 1, 1) !~ /[0-9]/) && length(c) > length(best))
                        best = c
                }
                if (best != "" && !seen[best]++) print best
            }')
        # uname -m's armv8l: an ARMv8-A processor in AArch32, as qemu-arm's
        # max is one.
        case $q/$row in
            arm/*armv8l*) named=$(printf '%s\nmax' "$named") ;;
        esac
        if [ -z "$named" ]; then
            fail "README.md's row for the $arch archive names no processor that qemu-$q runs"
            continue
        fi
        file=$(cd "$folder" && echo tolva-hello-*-linux-"$arch".tar.gz)
        top=${file%.tar.gz}
        [ -f "$folder/$file" ] || { fail "the release has no $arch archive, which README.md's table names"; continue; }
        mkdir -p "$tmp/arm" && tar -xzf "$folder/$file" -C "$tmp/arm" ||
            { fail "tar cannot unpack $file"; continue; }
        for cpu in $named; do
            same_out "the $arch archive on $cpu (qemu-$q -cpu $cpu)" \
                runuser -u nobody -- "qemu-$q" -cpu "$cpu" "$tmp/arm/$top/bin/tolva-hello"
        done
        echo "taking-a-release: the $arch archive tried on $(echo "$named" | tr '\n' ' ')"
    done <"$tmp/rows"
}

# listed README: the fingerprints that README lists, as `FINGERPRINT`, one
# a line.
listed() {
    grep -oE "\`[0-9A-F]{40}\`" "$1" | tr -d "\`" | sort -u
}
# signer COMMAND FOLDER: README's gpg COMMAND, run by the user in FOLDER with
# a GnuPG home of its own; what it prints, in $tmp/log.
signer() {
    local home
    home=$(mktemp -d "$tmp/gnupg.XXXXXX") && chown "$user:" "$home" ||
        setup_error "cannot make a GnuPG home"
    as_user "$2" "export GNUPGHOME=$(printf '%q' "$home") && $1" >"$tmp/log" 2>"$tmp/err" ||
        fail "'$1' fails: $(cat "$tmp/err")"
    runuser -u "$user" -- env GNUPGHOME="$home" gpgconf --kill gpg-agent 2>/dev/null
}
# key HOME: a key made in the GnuPG home HOME, named as the project's test
# key, whatever key already bears that name; its fingerprint on stdout.
key() {
    mkdir -m 700 "$1" &&
        gpg --homedir "$1" --batch --quiet --passphrase '' \
            --quick-gen-key 'tolva-hello test <test@example.org>' ed25519 sign 1d 2>"$tmp/gpg.err" &&
        gpg --homedir "$1" --batch --with-colons --list-keys test@example.org 2>"$tmp/gpg.err" |
        awk -F: '$1 == "fpr" { print $10; exit }'
}
# check_forgery COMMAND: README's gpg COMMAND, as a user follows it, on a
# copy of the release signed by a key made here, which a copy of README
# lists. It must print a fingerprint that README's copy lists. Then a
# forger makes a key of the same name, puts it in KEYS, changes an archive,
# and writes and signs SHA256SUMS again: the command must print no
# fingerprint that README's copy lists.
check_forgery() {
    local signed=$tmp/signed forged=$tmp/forged genuine forger file
    genuine=$(key "$tmp/key") && [ -n "$genuine" ] ||
        setup_error "cannot make the release's key: $(cat "$tmp/gpg.err")"
    forger=$(key "$tmp/forger") && [ -n "$forger" ] ||
        setup_error "cannot make the forger's key: $(cat "$tmp/gpg.err")"
    # README's copy lists the key too, as its list gives each.
    { cat "$here/../README.md" && printf "\n- \`%s\`\n" "$genuine"; } >"$tmp/README.md" &&
        [ "$(listed "$tmp/README.md")" = "$({ listed "$here/../README.md" && echo "$genuine"; } | sort -u)" ] ||
        setup_error "cannot make a copy of README.md that lists the key"
    mkdir -p "$signed" "$forged" && cp "$folder/SHA256SUMS" "$signed" &&
        gpg --homedir "$tmp/key" --armor --export test@example.org >"$signed/KEYS" 2>"$tmp/gpg.err" &&
        gpg --homedir "$tmp/key" --batch --armor --detach-sign \
            --output "$signed/SHA256SUMS.asc" "$signed/SHA256SUMS" 2>"$tmp/gpg.err" ||
        setup_error "cannot make a signed copy of the release: $(cat "$tmp/gpg.err")"
    # The forgery: one archive changed, SHA256SUMS made again for it, KEYS
    # with both keys, and the signature by the forger's.
    file=$(cd "$folder" && echo tolva-hello-*-linux-x86_64.tar.gz)
    cp "$folder/$file" "$forged" && printf 'x' >>"$forged/$file" &&
        (cd "$forged" && awk -v f="$file" '$2 != f' "$folder/SHA256SUMS" >SHA256SUMS &&
            sha256sum "$file" >>SHA256SUMS && sha256sum -c --ignore-missing --quiet SHA256SUMS) &&
        { cat "$signed/KEYS" && gpg --homedir "$tmp/forger" --armor --export test@example.org; } \
            >"$forged/KEYS" 2>"$tmp/gpg.err" &&
        gpg --homedir "$tmp/forger" --batch --armor --detach-sign \
            --output "$forged/SHA256SUMS.asc" "$forged/SHA256SUMS" 2>"$tmp/gpg.err" ||
        setup_error "cannot make a forged copy of the release: $(cat "$tmp/gpg.err")"
    gpgconf --homedir "$tmp/key" --kill gpg-agent 2>/dev/null
    gpgconf --homedir "$tmp/forger" --kill gpg-agent 2>/dev/null
    chown -R "$user:" "$signed" "$forged"
    signer "$1" "$signed"
    [ "$(cat "$tmp/log")" = "$genuine" ] && listed "$tmp/README.md" | grep -qx "$genuine" ||
        fail "'$1', on the genuine release, prints '$(cat "$tmp/log")', not the fingerprint that README.md lists, $genuine"
    signer "$1" "$forged"
    if [ -s "$tmp/log" ] && listed "$tmp/README.md" | grep -qxF -f "$tmp/log"; then
        fail "'$1' takes a release forged with another key named as the project's: it prints $(cat "$tmp/log"), which README.md lists"
    else
        echo "taking-a-release: a release forged with the key $forger, named as the project's, prints '$(cat "$tmp/log")', which README.md does not list"
    fi
}

# check_signature: a release with SHA256SUMS.asc is signed; one without
# says so in UNSIGNED, which SHA256SUMS lists; KEYS, where there is one,
# holds a key.
check_signature() {
    local keys_ok=yes
    if [ -f "$release/KEYS" ]; then
        mkdir -m 700 "$tmp/keys-check" &&
            gpg --homedir "$tmp/keys-check" --batch --quiet --import "$release/KEYS" >/dev/null 2>&1 ||
            keys_ok=no
        gpgconf --homedir "$tmp/keys-check" --kill gpg-agent 2>/dev/null
    fi
    if [ -f "$release/SHA256SUMS.asc" ]; then
        [ "$keys_ok" = yes ] && [ -f "$release/KEYS" ] ||
            fail "the release is signed, but holds no KEYS with a key"
        [ ! -e "$release/UNSIGNED" ] || fail "the release is signed, and holds UNSIGNED"
    elif [ -f "$release/UNSIGNED" ]; then
        awk '$2 == "UNSIGNED" { found = 1 } END { exit !found }' "$release/SHA256SUMS" ||
            fail "SHA256SUMS does not list UNSIGNED"
        [ -s "$release/UNSIGNED" ] || fail "UNSIGNED says nothing"
        [ "$keys_ok" = yes ] || fail "the unsigned release holds a KEYS with no key: gpg --import KEYS fails"
    else
        fail "the release has neither SHA256SUMS.asc nor UNSIGNED: a user cannot tell whether it is signed"
    fi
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
        "grep -F "*)
            check_alone "$command"
            ;;
        "gpg "*)
            check_forgery "$command"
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
            [ -n "$platform" ] && foreign_tags="$foreign_tags${command##* } "
            if [ -n "$platform" ] && [ "$arch" != "$host_arch" ] &&
                ! runs_foreign "$(qemu_of "${arch%%/*}")"; then
                # Not runnable here: the platform's image must be the one
                # that the command takes.
                created=$(cd "$folder" && containers bash -c "$state${command/podman run --rm/podman create}" 2>"$tmp/err") ||
                    { fail "'$command', as create, fails: $(tail -n 3 "$tmp/err")"; continue; }
                got=$(containers podman inspect --format '{{.Image}}' "$created" 2>/dev/null)
                got_arch=$(containers podman image inspect --format '{{.Architecture}}' "$got" 2>/dev/null)
                [ "$got_arch" = "${arch%%/*}" ] ||
                    fail "'$command' takes the image for '$got_arch', not $platform"
                containers podman rm "$created" >/dev/null 2>&1
            else
                podman_run "$command"
                # 125 and 126 are podman's own: it, or its runtime, could not
                # start the container.
                if { [ "$status" -eq 125 ] || [ "$status" -eq 126 ]; } && [ -z "$runtime" ] &&
                    [ "$(containers podman info --format '{{.Host.OCIRuntime.Name}}' 2>/dev/null)" != runc ] &&
                    command -v runc >/dev/null; then
                    why=$(grep -v '^time=' "$tmp/err" | tail -n 1)
                    runtime="--runtime runc"
                    podman_run "$command"
                    if [ "$status" -eq 0 ]; then
                        echo "taking-a-release: podman's runtime cannot start a container here ($why): runc instead, as doc/running.md says"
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
                containers-storage:*) here_to=$to ;;
                *) fail "no place here for '$to'"; continue ;;
            esac
            (cd "$folder" && containers bash -c "$state${command% *} $(printf '%q' "$here_to")") >"$tmp/log" 2>&1 ||
                fail "'$command' fails: $(tail -n 3 "$tmp/log")"
            ;;
        *)
            fail "'$command' is a command of the documents that this test does not know"
            ;;
    esac
done <<<"$commands"

# The tags that no command gives to another platform are this machine's.
containers podman images --format '{{.Repository}}:{{.Tag}}' 2>/dev/null | sort -u >"$tmp/tags"
while IFS= read -r tag; do
    case $tag in '<none>:<none>' | '') continue ;; esac
    short=${tag#localhost/}
    case $foreign_tags in *" $tag "* | *" $short "* | *" localhost/$short "*) continue ;; esac
    got_arch=$(containers podman image inspect --format '{{.Architecture}}' "$tag" 2>/dev/null)
    [ "$got_arch" = "$host_arch" ] ||
        fail "after the documents' commands, $tag is the image for '$got_arch', not this machine's $host_arch"
done <"$tmp/tags"

# The ARM archives on the processors of their rows in README.md's table.
run_on_processors

# Signed, or saying that it is not.
check_signature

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
    # one that SHA256SUMS lists, or SHA256SUMS, or the signature and KEYS,
    # which a signed release holds (check_signature).
    tr -d '\r' <"$tmp/windows/$top/README.txt" >"$tmp/readme" ||
        { fail "$top.zip has no README.txt"; continue; }
    certutil=$(sed -nE 's/^ +certutil -hashfile ([^ ]+) SHA256$/\1/p' "$tmp/readme")
    get_filehash=$(sed -nE 's/^ +\(Get-FileHash ([^ ]+)\)\.Hash$/\1/p' "$tmp/readme")
    [ "$certutil" = "$top.zip" ] && [ "$get_filehash" = "$top.zip" ] ||
        fail "$top's README.txt hashes '$certutil' with certutil and '$get_filehash' with Get-FileHash, not $top.zip"
    # Its findstr finds the zip's one line of SHA256SUMS, as grep -F does.
    findstr=$(sed -nE 's/^ +findstr \/L \/C:"([^"]+)" SHA256SUMS$/\1/p' "$tmp/readme")
    [ "$findstr" = "$top.zip" ] && [ "$(grep -cF -- "$findstr" "$folder/SHA256SUMS")" -eq 1 ] ||
        fail "$top's README.txt finds '$findstr' in SHA256SUMS with findstr, not the one line of $top.zip"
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

containers podman system reset --force >/dev/null 2>&1
[ "$failed" -eq 0 ] && echo "taking-a-release: $ran commands of README.md and doc/running.md hold, and the zips' README.txt"
finish
