#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Runs tolva-hello once under the conditions of one case and checks all that
# it hands back: the bytes on standard output, the exit status, an empty
# standard error, and a working directory left as it was.
#
#   run-case.sh --list
#   run-case.sh CASE WANT COMMAND...
#
# WANT is a file of the exact bytes that the program must write. COMMAND is
# the program, behind its emulator or container runner where it needs one;
# for the handle-* cases, behind the launcher of tests/launcher.cpp, which
# takes the case's handles before the program, COMMAND's last word.
# The exit statuses are the harness's (tests/harness.sh); the terminal
# cases need python3.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/harness.sh"

printf -v long '%030000d' 0 # 30000 zeros, within what Windows allows

# One row a case: its name, standard input, standard output, then the
# arguments. Standard input "null" is /dev/null, a file at its end. A stdout
# that is a file or a pipe must get the two lines and status 0; any other
# stdout cannot take them, and the run must end with status 1. Either way
# standard error stays empty. A pipe with no reader and a file over the
# size limit raise SIGPIPE and SIGXFSZ: with the signal ignored, the write
# fails and the status is 1; at its default action (the *-signal rows) the
# signal ends the program, which a shell reports as 128 plus its number.
# Where the program runs with no such signals (TOLVA_HELLO_SIGNALS=none:
# Windows, WASI, or as the first process of a container, which signals at
# their default do not end), those rows too end with status 1. Each run
# happens in a folder of its own that holds a.txt, b and c.dat, files that
# the wildcard patterns match.
#
# Wine makes a Windows program's standard handles of the descriptors that
# it is given, and a closed one is no closed handle: Wine opens the working
# folder, read-only, on the free descriptor, so that stdout-closed gives
# the program a handle to a folder. The handle-* rows give the handles
# themselves, as another Windows program starting it would: "handle:" and
# the launcher's kind of handle, NULL, INVALID_HANDLE_VALUE, one already
# closed, a file opened only for reading, a file on a full drive (Linux's
# /dev/full, through Wine's drive Z:), a pipe whose reader has gone.
table() {
    #   name                stdin   stdout        arguments
    row to-file             null    file
    row to-pipe             null    pipe
    row args-several        null    file          one two three
    row args-wildcards      null    file          '*' '?' '[a-z]*' '*.txt'
    row args-empty          null    file          ''
    row args-space          null    file          'two words'
    row args-options        null    file          --help --version -- -
    row args-not-utf8       null    file          $'\xff\xfe' $'caf\xe9'
    row args-long           null    file          "$long"
    row stdin-closed        closed  file
    row stdin-silent-pipe   silent  file
    row stdout-full         null    full
    row stdout-closed       null    closed
    row stdout-read-only    null    read-only
    row stdout-widowed-pipe null    widowed-pipe
    row stdout-widowed-pipe-signal null widowed-pipe-signal
    row stdout-size-limit   null    size-limit
    row stdout-size-limit-signal null size-limit-signal
    row stdout-hung-up-tty  null    hung-up-tty
    row handle-stdin-null   handle:null file
    row handle-stdout-null  null    handle:null
    row handle-stdout-invalid null  handle:invalid
    row handle-stdout-closed null   handle:closed
    row handle-stdout-read-only null handle:read-only
    row handle-stdout-full  null    handle:full
    row handle-stdout-widowed-pipe null handle:widowed-pipe
}

if [ "${1-}" = --list ]; then
    row() { printf '%s\n' "$1"; }
    table
    exit 0
fi

if [ $# -lt 3 ]; then
    usage "run-case.sh --list" "run-case.sh CASE WANT COMMAND..."
fi
case=$1 want=$2 name=$1
shift 2
command=("$@")
[ -f "$want" ] || setup_error "no file of the expected bytes: $want"

stdin='' stdout='' args=()
row() {
    [ "$1" = "$case" ] || return 0
    stdin=$2 stdout=$3
    shift 3
    args=("$@")
}
table
[ -n "$stdin" ] || setup_error "no case named '$case'"
[ "$stdout" = hung-up-tty ] && need_terminal

scratch
mkdir "$tmp/work" &&
    touch "$tmp/work/a.txt" "$tmp/work/b" "$tmp/work/c.dat" "$tmp/read-only" ||
    setup_error "cannot make the work folder"
before=$(ls -A "$tmp/work")

# The launcher's handles, given before the program; the launcher's own
# standard input is then /dev/null, and its standard output a file.
launch=()
case $stdin in
    handle:*) launch+=("--stdin=${stdin#handle:}"); stdin=null ;;
esac
case $stdout in
    handle:read-only) launch+=("--stdout=read:$tmp/read-only") ;;
    handle:full) launch+=(--stdout=write:/dev/full) ;;
    handle:*) launch+=("--stdout=${stdout#handle:}") ;;
esac
if [ ${#launch[@]} -gt 0 ]; then
    [ ${#command[@]} -ge 2 ] || usage "run-case.sh $case WANT LAUNCHER... PROGRAM"
    command=("${command[@]:0:${#command[@]}-1}" "${launch[@]}" "${command[-1]}")
fi

# Both fifos are opened read-write first, so that opening them never blocks.
case $stdin in
    silent) # a pipe whose writer stays open and never writes
        { mkfifo "$tmp/silent" && exec 3<>"$tmp/silent"; } ||
            setup_error "cannot make a silent pipe" ;;
esac
case $stdout in
    widowed-pipe*) # a pipe whose reader has gone before the run starts
        # Both ends are opened at once, the reader first, then closed.
        # shellcheck disable=SC2094
        { mkfifo "$tmp/widowed" &&
            exec 4<>"$tmp/widowed" 5>"$tmp/widowed" 4<&-; } ||
            setup_error "cannot make a pipe without a reader" ;;
esac

# How SIGPIPE and SIGXFSZ stand for the program, whatever this script
# inherited, and a file size limit of 0 for the size-limit rows.
pre=()
case $stdout in
    widowed-pipe) pre=(env --ignore-signal=PIPE) ;;
    widowed-pipe-signal) pre=(env --default-signal=PIPE) ;;
    size-limit*)
        pre=("$BASH" -c 'ulimit -f 0 && exec "$@"' limit env)
        [ "$stdout" = size-limit ] && pre+=(--ignore-signal=XFSZ) || pre+=(--default-signal=XFSZ)
        ;;
esac
if [ ${#pre[@]} -gt 0 ] && ! "${pre[@]}" true 2>/dev/null; then
    skip "env cannot set how a signal stands (GNU coreutils 8.31 or later has --default-signal)"
fi

# Runs the program with the case's standard input, in the work folder,
# ended by force if it does not end by itself; its standard error goes to
# $err. What this shell itself says of how the program ended (a signal's
# name) is not the program's, and goes nowhere.
err=$tmp/err out=$tmp/out
run() {
    cd "$tmp/work" || setup_error "cannot enter the work folder"
    set -- "${pre[@]}" timeout -k 1 10 "${command[@]}" "${args[@]}"
    case $stdin in
        null) { "$@" </dev/null 2>"$err"; } 2>/dev/null ;;
        closed) { "$@" <&- 2>"$err"; } 2>/dev/null ;;
        silent) { "$@" <&3 3<&- 2>"$err"; } 2>/dev/null ;;
    esac
}

case $stdout in
    file | size-limit* | handle:*) run >"$out"; status=$? ;;
    pipe) run | cat >"$out"; status=${PIPESTATUS[0]} ;;
    full) run >/dev/full; status=$? ;;
    closed) run >&-; status=$? ;;
    read-only) run 1<"$tmp/read-only"; status=$? ;;
    widowed-pipe*) run >&5 5>&-; status=$? ;;
    hung-up-tty)
        command=("$python" "$here/on-tty.py" hung-up "$tmp/ready" "${command[@]}")
        run; status=$?
        [ -e "$tmp/ready" ] || {
            cat "$err" >&2
            setup_error "on-tty.py could not give the program a terminal"
        } ;;
esac

# Wine's own complaints (its server gone, say) are the emulator's trouble,
# the launcher's and the container runner's their own: runc needs root.
if grep -Eq '^(wine client error|wine: |[0-9a-f]{4}:(err|fixme|warn):)' "$err"; then
    setup_error "Wine failed: $(head -n 3 "$err")"
fi
if grep -q '^launcher: ' "$err"; then
    setup_error "the launcher could not start the program: $(head -n 3 "$err")"
fi
if grep -q '^oci-run: ' "$err"; then
    [ "$(id -u)" -eq 0 ] || skip "runc cannot start a container as $(id -un): $(head -n 1 "$err")"
    setup_error "the container could not be run: $(head -n 3 "$err")"
fi

case $stdout in
    file | pipe) want_status=0 ;;
    *-signal) want_status=1 ;;&
    widowed-pipe-signal) signal=PIPE ;;&
    size-limit-signal) signal=XFSZ ;;&
    *-signal)
        case ${TOLVA_HELLO_SIGNALS:-posix} in
            posix) want_status=$((128 + $(kill -l "$signal"))) ;;
            none) ;;
            *) setup_error "TOLVA_HELLO_SIGNALS is posix or none, not '$TOLVA_HELLO_SIGNALS'" ;;
        esac ;;
    *) want_status=1 ;;
esac
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    fail "did not end by itself within 10 seconds"
elif [ "$status" -ne "$want_status" ]; then
    fail "exit status $status, want $want_status"
fi

if [ "$want_status" -eq 0 ]; then
    same_bytes "$want" "$out" "standard output is not the two lines"
fi

if [ -s "$err" ]; then
    fail "standard error is not empty:"
    od -An -c "$err" | head -n 20 >&2
fi

after=$(ls -A "$tmp/work")
if [ "$before" != "$after" ]; then
    fail "the working directory changed:"
    diff <(echo "$before") <(echo "$after") >&2
fi

finish
