#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Starts many runs at once, all appending to one file, as jobs that log to
# one place do: every run must end with status 0 and an empty standard
# error, and the file must hold each run's two lines whole, one pair after
# another, in whatever order the runs came.
#
#   concurrent.sh RUNS WANT COMMAND...
#
# WANT is a file of the two lines' exact bytes. The exit statuses are the
# harness's (tests/harness.sh).
set -u
name=concurrent
. "$(dirname "$0")/harness.sh"
[ $# -ge 3 ] || usage "concurrent.sh RUNS WANT COMMAND..."
runs=$1 want=$2
shift 2

scratch
out=$tmp/out
: >"$out" || setup_error "cannot make the file"
# All runs wait at one gate, a fifo, until every one has started; then a
# line each lets them go.
{ mkfifo "$tmp/gate" && exec 3<>"$tmp/gate"; } || setup_error "cannot make a fifo"
for ((i = 0; i < runs; i++)); do
    (
        read -r _ <&3
        exec 3<&-
        timeout -k 1 60 "$@" </dev/null >>"$out" 2>"$tmp/err.$i"
        echo $? >"$tmp/status.$i"
    ) &
done
printf '%*s' "$runs" '' | tr ' ' '\n' >&3
wait
exec 3<&-

for ((i = 0; i < runs; i++)); do
    status=$(cat "$tmp/status.$i" 2>/dev/null) || setup_error "run $i left no status"
    [ "$status" -eq 0 ] || fail "run $i: exit status $status, want 0"
    [ -s "$tmp/err.$i" ] && fail "run $i: standard error is not empty: $(head -c 200 "$tmp/err.$i")"
done

# The file, cut into pieces of the two lines' size, must be that many
# copies of them: a pair split by another run's lines shows as a piece that
# is not the two lines.
size=$(wc -c <"$want")
got=$(wc -c <"$out")
if [ "$got" -ne $((runs * size)) ]; then
    fail "the file holds $got bytes, not $runs times $size"
fi
# The filter is split's shell's, which expands $WANT.
# shellcheck disable=SC2016
whole=$(WANT=$want split -b "$size" --filter='if cmp -s - "$WANT"; then echo whole; fi' "$out" | grep -c whole)
if [ "$whole" -ne "$runs" ]; then
    fail "only $whole of the $runs runs' pairs of lines are whole"
else
    echo "concurrent: $runs runs at once, $runs pairs of lines whole"
fi
finish
