#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Starts many runs at once, all appending to one file, as jobs that log to
# one place do: every run must end with status 0 and an empty standard
# error, and the file must hold every line whole: as many greetings as
# number lines, one of each a run, and never more number lines than
# greetings before any point, since each run writes its greeting first. A
# run's two lines need not stand together: other runs' lines may come
# between them.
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

# Every line of the file is one of the two; a line cut by another run's
# bytes is neither.
size=$(wc -c <"$want")
got=$(wc -c <"$out")
if [ "$got" -ne $((runs * size)) ]; then
    fail "the file holds $got bytes, not $runs times $size"
fi
[ "$(tail -c 1 "$out" | od -An -tx1 | tr -d ' ')" = 0a ] ||
    fail "the file does not end at a line end"
read -r greetings numbers others ahead < <(LC_ALL=C awk '
    NR == FNR { want[FNR] = $0; next }
    $0 == want[1] { greetings++; next }
    $0 == want[2] { if (++numbers > greetings && !ahead) ahead = FNR; next }
    { others++ }
    END { print greetings + 0, numbers + 0, others + 0, ahead + 0 }' "$want" "$out")
[ "$others" -eq 0 ] || fail "$others lines are neither of the two lines"
[ "$greetings" -eq "$runs" ] || fail "$greetings greetings, not $runs"
[ "$numbers" -eq "$runs" ] || fail "$numbers number lines, not $runs"
[ "$ahead" -eq 0 ] || fail "line $ahead is a number line with no greeting left before it to pair with"
if [ "$failed" -eq 0 ]; then
    echo "concurrent: $runs runs at once, every line whole, every number line after its greeting"
fi
finish
