#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Fails the program's system calls one at a time with strace's fault
# injection, and checks that every failure on the way out is reported.
#
#   inject.sh --list
#   inject.sh GROUP WANT COMMAND...
#
# GROUP is CALL.OUTPUT: which calls fail, with standard output on a file, a
# pipe or a terminal (where a C library would buffer by lines). First a
# clean run under strace lists the calls that the program makes; then each
# failure is a run of its own with one call failing. A run counts only if
# strace's record shows the call as injected, so that no case can pass
# because the calls moved and nothing failed.
#
#   CALL   what fails                                   what must follow
#   write  each write (or writev, as musl writes) to    status 1, stderr empty
#          stdout in turn, with each of EIO ENOSPC
#          EDQUOT EFBIG, and EPIPE with SIGPIPE ignored
#   close  the close of stdout: EIO ENOSPC EDQUOT,      status 1, stderr empty
#          errors that a file system may report late
#   fstat  the fstat of stdout (stdio then picks a      the two lines and 0
#          buffer size of its own)
#   nomem  every brk and mmap from the fstat of stdout  the two lines and 0,
#          on, so that no buffer can be had             or status 1
#
# WANT is a file of the two lines' exact bytes. A C library that makes no
# such call has nothing there to fail (musl's stdout buffer is static, and
# it asks the terminal, not fstat, how to buffer): the build registers
# only the groups that apply to it, and one that finds no call to fail is
# a set-up error. The exit statuses are the harness's (tests/harness.sh).
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/harness.sh"

calls=(write close fstat nomem)
outputs=(file pipe tty)

if [ "${1-}" = --list ]; then
    for call in "${calls[@]}"; do
        printf "$call.%s\n" "${outputs[@]}"
    done
    exit 0
fi
if [ $# -lt 3 ]; then
    usage "inject.sh --list" "inject.sh GROUP WANT COMMAND..."
fi
group=$1 want=$2 name=inject.$1
shift 2
command=("$@")
call=${group%.*} output=${group#*.}

need strace strace
[ "$output" = tty ] && need_terminal
strace -o /dev/null true 2>/dev/null ||
    skip "strace cannot trace here (no ptrace permission?)"

scratch
log=$tmp/log out=$tmp/out err=$tmp/err

# traced [STRACE-OPTION...]: one run of the program under strace, its output
# on the group's kind of output; sets status. strace's record goes to $log,
# the program's standard output to $out and its standard error to $err.
traced() {
    local run=(strace -f -qq -o "$log" "$@" -- "${command[@]}")
    rm -f "$log" "$out" "$err" "$tmp/ready"
    case $output in
        file) "${run[@]}" </dev/null >"$out" 2>"$err"; status=$? ;;
        pipe)
            "${run[@]}" </dev/null 2>"$err" | cat >"$out"
            status=${PIPESTATUS[0]} ;;
        tty)
            "$python" "$here/on-tty.py" live "$tmp/ready" "$out" "${run[@]}" \
                </dev/null 2>"$err"
            status=$?
            [ -e "$tmp/ready" ] || {
                cat "$err" >&2
                setup_error "on-tty.py could not make a terminal"
            } ;;
        *) setup_error "no kind of output named '$output'" ;;
    esac
    [ -s "$log" ] || setup_error "strace left no record"
}

# The calls of one run as "NAME ARGS", one a line, in order; strace's own
# lines (signals, exits) left out.
calls_of() {
    sed -E -n 's/^([0-9]+ +)?([a-z0-9_]+)\((.*)$/\2 \3/p' "$1"
}
# ordinal NAME PATTERN: which call of that name (1 for the first) is the
# first whose arguments start with PATTERN, in the clean run.
ordinal() {
    awk -v name="$1" -v pat="$2" '
        $1 == name { n++; if (index(substr($0, length(name) + 2), pat) == 1) {
            print n; exit } }' "$tmp/clean"
}

ran=0

# The clean run: the two lines and status 0, and the calls it made.
traced
if [ "$status" -ne 0 ] || ! cmp -s "$want" "$out" || [ -s "$err" ]; then
    cat "$err" >&2
    fail "the run without any failure is not right (status $status)"
    exit 1
fi
calls_of "$log" >"$tmp/clean"
# The first fstat-like call on standard output, where stdio sizes its buffer.
fstat_line=$(grep -n -E -m1 '^(fstat|fstat64|newfstatat|fstatat64|statx) 1,' \
    "$tmp/clean")

# check WHAT ALLOWED: after a run with a failure injected, the failure must
# show in strace's record, standard error must be empty, and the result must
# be one that ALLOWED allows: "fails" (status 1), "writes" (the two lines
# and status 0) or "either".
check() {
    local what=$1 allowed=$2
    ran=$((ran + 1))
    if ! grep -q '(INJECTED)' "$log"; then
        fail "$what: strace did not inject the failure"
        return
    fi
    local wrote=no
    [ "$status" -eq 0 ] && cmp -s "$want" "$out" && wrote=yes
    case $allowed/$status/$wrote in
        fails/1/* | writes/0/yes | either/1/* | either/0/yes) ;;
        */0/no) fail "$what: status 0 with other bytes than the two lines" ;;
        *) fail "$what: status $status" ;;
    esac
    if [ -s "$err" ]; then
        fail "$what: standard error is not empty:"
        od -An -c "$err" | head -n 10 >&2
    fi
}

case $call in
    write)
        errnos=(EIO ENOSPC EDQUOT EFBIG EPIPE)
        # Every write call of the run, as its ordinal among the calls of its
        # name; all of them must be to standard output.
        writes=$(grep -E '^(write|writev) ' "$tmp/clean")
        [ -n "$writes" ] || fail "the clean run made no write"
        if grep -Ev '^[a-z]+ 1,' <<<"$writes" | grep -q .; then
            fail "the program writes elsewhere than to standard output"
        fi
        for fn in write writev; do
            n=$(grep -c "^$fn " <<<"$writes")
            for ((k = 1; k <= n; k++)); do
                for e in "${errnos[@]}"; do
                    # EPIPE as a writer sees it with SIGPIPE ignored.
                    [ "$e" = EPIPE ] && trap '' PIPE
                    traced -e "inject=$fn:error=$e:when=$k"
                    trap - PIPE
                    check "$fn $k of $n fails with $e" fails
                done
            done
        done
        ;;
    close)
        k=$(ordinal close '1)')
        [ -n "$k" ] || { fail "the clean run never closes standard output"; exit 1; }
        for e in EIO ENOSPC EDQUOT; do
            traced -e "inject=close:error=$e:when=$k"
            grep -q '^\([0-9]* *\)\?close(1) .*(INJECTED)' "$log" ||
                fail "close of stdout, $e: the failed close was another's"
            check "close of stdout fails with $e" fails
        done
        ;;
    fstat | nomem)
        [ -n "$fstat_line" ] ||
            setup_error "the C library never fstats standard output: it sizes and allocates no buffer by it"
        ;;&
    fstat)
        line=${fstat_line#*:}
        fn=${line%% *}
        k=$(ordinal "$fn" '1,')
        traced -e "inject=$fn:error=EIO:when=$k"
        check "$fn of stdout fails with EIO" writes
        ;;
    nomem)
        at=${fstat_line%%:*}
        # From the fstat on, each of these calls fails from its next use on:
        # its ordinal then is one more than its uses before the fstat.
        injects=() later=0
        for fn in brk mmap mmap2; do
            strace -e trace="$fn" -o /dev/null true 2>/dev/null || continue
            before=$(head -n "$at" "$tmp/clean" | grep -c "^$fn ")
            after=$(tail -n +"$at" "$tmp/clean" | grep -c "^$fn ")
            later=$((later + after))
            injects+=(-e inject="$fn":error=ENOMEM:when=$((before + 1))+)
        done
        if [ "$later" -eq 0 ]; then
            setup_error "the program asks for no memory after the fstat of stdout"
        fi
        traced "${injects[@]}"
        check "brk and mmap fail with ENOMEM from the fstat of stdout on" either
        ;;
    *)
        setup_error "no call named '$call'"
        ;;
esac

if [ "$failed" -eq 0 ]; then
    [ "$ran" -eq 1 ] && runs=run || runs=runs
    echo "$group: $ran failing $runs, each reported as it must be"
fi
finish
