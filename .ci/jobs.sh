# shellcheck shell=bash
# SPDX-License-Identifier: MIT
#
# Sourced by .ci/debian.sh and .ci/plain.sh: jobs side by side, as many as
# the processors allow, each with its output in a log of its own, shown
# whole when it fails, and a line for each in the run's table.
#
#   pool_start REPORT          logs and table in the folder REPORT
#   job NAME WEIGHT USER UMASK COMMAND...
#                              COMMAND (a function, run with errexit, in a
#                              subshell) once WEIGHT tokens are free; its
#                              output to REPORT/logs/NAME.log
#   pool_wait                  every job ended; fails where one failed
#   pool_go_on                 the jobs after a failed one start all the same
#
# The tokens are CTest jobs: a test workflow takes 8, as its preset runs 8
# CTest jobs at once. There are 4 for each processor, since a CTest job of
# this suite keeps a processor busy about a quarter of its time (it waits on
# emulators, Wine and the cases' own pauses): measured, 8 CTest jobs of
# windows-x64 kept 0.65 processors busy, of linux-aarch64 2.4, of clang 4.
# .ci/run hands every root the same tokens, the machine's, on the file
# descriptor that TOLVA_HELLO_CI_TOKENS names, so that roots side by side
# share the processors; else the pool has 4 times TOLVA_HELLO_CI_PROCESSORS
# (nproc by default) of its own. After a job fails no other starts, and
# those that run end as they would.

# pool_start REPORT
pool_start() {
    report=$1
    mkdir -p "$report/logs"
    : >"$report/table"
    pool_pids=()
    debian_name="Debian $(sed -n 's/^VERSION_ID="\{0,1\}\([0-9]*\)"\{0,1\}$/\1/p' /etc/os-release)"
    if [ -n "${TOLVA_HELLO_CI_TOKENS-}" ] && [ -e "/proc/self/fd/$TOLVA_HELLO_CI_TOKENS" ]; then
        tokens=$TOLVA_HELLO_CI_TOKENS
        echo "ci: the machine's tokens, shared with the other roots"
    else
        local fifo count
        count=$((4 * ${TOLVA_HELLO_CI_PROCESSORS:-$(nproc)}))
        [ "$count" -ge 16 ] || count=16
        fifo=$report/tokens
        mkfifo "$fifo"
        exec {tokens}<>"$fifo"
        rm -f "$fifo"
        give_tokens "$count"
        echo "ci: $count tokens (CTest jobs) for the jobs side by side"
    fi
}

# give_tokens N: N tokens back to the pool.
give_tokens() {
    local n=$1 bytes=''
    while [ "$n" -gt 0 ]; do
        bytes+=+
        n=$((n - 1))
    done
    printf '%s' "$bytes" >&"$tokens"
}

# take_tokens N: N tokens from the pool, waiting for them.
take_tokens() {
    LC_ALL=C read -r -N "$1" -u "$tokens" _
}

# pool_failed: some job has failed.
pool_failed() {
    [ -n "$(find "$report/logs" -name '*.failed' -print -quit)" ]
}

# pool_go_on: the failures so far stop no later job (their rows stay).
pool_go_on() {
    local mark
    for mark in "$report/logs"/*.failed; do
        [ ! -e "$mark" ] || mv "$mark" "${mark%.failed}.failed-earlier"
    done
}

# row NAME USER UMASK SECONDS RESULT: a line of the table.
row() {
    printf '%s\t%s\t%s, umask %s\t%d min %02d s\t%s\n' "$1" "$debian_name" "$2" "$3" \
        $(($4 / 60)) $(($4 % 60)) "$5" >>"$report/table"
}

# job NAME WEIGHT USER UMASK COMMAND...
job() {
    local name=$1 weight=$2 user=$3 mask=$4
    shift 4
    if pool_failed; then
        row "$name" "$user" "$mask" 0 "not run: a job before it failed"
        return 0
    fi
    take_tokens "$weight"
    printf 'ci: [%d:%02d] %s starts, as %s, umask %s; its log: %s\n' $((SECONDS / 60)) \
        $((SECONDS % 60)) "$name" "$user" "$mask" "$report/logs/$name.log"
    (
        began=$SECONDS
        set +e
        (
            set -e
            "$@"
        ) >"$report/logs/$name.log" 2>&1 {tokens}>&- </dev/null
        status=$?
        set -e
        give_tokens "$weight"
        took=$((SECONDS - began))
        if [ "$status" -eq 0 ]; then
            row "$name" "$user" "$mask" "$took" passed
            printf 'ci: [%d:%02d] %s passed, in %d s\n' $((SECONDS / 60)) $((SECONDS % 60)) "$name" "$took"
        else
            row "$name" "$user" "$mask" "$took" "FAILED ($status)"
            : >"$report/logs/$name.failed"
            (
                flock 9
                printf 'ci: [%d:%02d] %s FAILED (status %d), in %d s; its log, whole:\n' \
                    $((SECONDS / 60)) $((SECONDS % 60)) "$name" "$status" "$took"
                echo "ci: --- log of $name ---"
                cat "$report/logs/$name.log"
                echo "ci: --- end of the log of $name ---"
            ) 9>"$report/print.lock"
        fi
        exit "$status"
    ) &
    pool_pids+=($!)
}

# pool_wait: every job ended; 1 where any failed.
pool_wait() {
    local pid
    for pid in "${pool_pids[@]}"; do
        wait "$pid" || true
    done
    pool_pids=()
    ! pool_failed
}
