#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Counts the writes of one run under strace: the two lines must leave in
# one write (or writev) to standard output, of all their bytes, whatever
# standard output is, so that runs that write to one file or pipe at once
# never split each other's pair.
#
#   writes.sh OUTPUT WANT COMMAND...
#
# OUTPUT is file, pipe or tty (a terminal, where C libraries would buffer
# by lines); WANT is a file of the two lines' exact bytes. The exit statuses
# are the harness's (tests/harness.sh).
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/harness.sh"
[ $# -ge 3 ] || usage "writes.sh file|pipe|tty WANT COMMAND..."
output=$1 want=$2 name=writes.$1
shift 2

need strace strace
[ "$output" = tty ] && need_terminal
strace -o /dev/null true 2>/dev/null ||
    skip "strace cannot trace here (no ptrace permission?)"

scratch
log=$tmp/log out=$tmp/out
run=(strace -f -qq -e 'trace=write,writev,pwrite64,pwritev,pwritev2' -o "$log" -- "$@")
case $output in
    file) "${run[@]}" </dev/null >"$out" 2>"$tmp/err"; status=$? ;;
    pipe) "${run[@]}" </dev/null 2>"$tmp/err" | cat >"$out"; status=${PIPESTATUS[0]} ;;
    tty)
        "$python" "$here/on-tty.py" live "$tmp/ready" "$out" "${run[@]}" \
            </dev/null 2>"$tmp/err"
        status=$?
        [ -e "$tmp/ready" ] || setup_error "on-tty.py could not make a terminal" "$tmp/err"
        ;;
    *) usage "writes.sh file|pipe|tty WANT COMMAND..." ;;
esac
[ -s "$log" ] || setup_error "strace left no record" "$tmp/err"

[ "$status" -eq 0 ] || fail "exit status $status, want 0"
same_bytes "$want" "$out" "standard output is not the two lines"
[ -s "$tmp/err" ] && fail "standard error is not empty: $(head -c 200 "$tmp/err")"

# Each call as "NAME FD = RESULT".
calls=$(sed -E -n 's/^([0-9]+ +)?([a-z0-9]+)\(([0-9]+),.* = (-?[0-9]+).*$/\2 \3 = \4/p' "$log")
size=$(wc -c <"$want")
if [ "$(grep -c . <<<"$calls")" -ne 1 ] || ! grep -Eqx "[a-z0-9]+ 1 = $size" <<<"$calls"; then
    fail "not one write of all $size bytes to standard output, but:"
    awk '{ print "  " $0 }' <<<"${calls:-(none)}" >&2
else
    echo "$name: one ${calls% 1 =*} of $size bytes"
fi
finish
