#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Follows the writes of one run under strace: every write (or writev) is to
# standard output, and each holds whole lines, so that what a reader of a
# file or pipe sees at any moment ends at a line end, and the writes
# together are the two lines, once each, in order. How many writes there
# are is the C library's affair, and not counted: one on glibc to a file or
# a pipe, one a line on a terminal or on musl.
#
#   writes.sh OUTPUT WANT COMMAND...
#
# OUTPUT is file, pipe or tty (a terminal, where C libraries buffer by
# lines); WANT is a file of the two lines' exact bytes. The exit statuses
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

# Each call as "NAME FD RESULT".
calls=$(sed -E -n 's/^([0-9]+ +)?([a-z0-9]+)\(([0-9]+),.* = (-?[0-9]+).*$/\2 \3 \4/p' "$log")
[ -n "$calls" ] || fail "no write at all"
# Where the lines end in WANT: the byte counts that a write may end at.
ends=$(LC_ALL=C awk '{ n += length($0) + 1; print n }' "$want")
at=0 pieces=''
while read -r call fd result; do
    [ -n "$call" ] || continue
    pieces+=" $result"
    if [ "$fd" -ne 1 ]; then
        fail "a $call of $result bytes to descriptor $fd, not to standard output"
        continue
    fi
    if [ "$result" -le 0 ]; then
        fail "a $call to standard output that wrote $result bytes"
        continue
    fi
    at=$((at + result))
    grep -qx "$at" <<<"$ends" ||
        fail "a $call to standard output ends at byte $at, inside a line"
done <<<"$calls"
size=$(wc -c <"$want")
[ "$at" -eq "$size" ] || fail "the writes to standard output hold $at bytes, not $size"
if [ "$failed" -eq 0 ]; then
    n=$(grep -c . <<<"$calls")
    [ "$n" -eq 1 ] && writes="1 write" || writes="$n writes"
    echo "$name: $writes of whole lines, of${pieces} bytes"
else
    awk '{ print "  " $0 }' <<<"$calls" >&2
fi
finish
