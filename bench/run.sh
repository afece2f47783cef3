#!/usr/bin/env bash
# Builds the release executable and sets its start-up cost beside that of
# /bin/true and of printf(1) given the same format: instructions counted by
# callgrind (repeatable) and the median wall time of many runs by hyperfine
# (noisy). Output goes to /dev/null throughout.
#
#   bench/run.sh [RUNS]     RUNS for hyperfine, default 2000
set -euo pipefail

cd "$(dirname "$0")/.."
runs=${1:-2000}

for tool in valgrind hyperfine; do
    if ! command -v "$tool" >/dev/null; then
        echo "bench: $tool is missing (Debian: apt-get install $tool)" >&2
        exit 1
    fi
done

cmake --preset native >/dev/null
cmake --build --preset native >/dev/null
hello=$PWD/build/native/tolva-hello

names=(tolva-hello /bin/true 'printf(1)')
commands=(
    "$hello"
    /bin/true
    "/usr/bin/printf 'Tolva Hello world!\n%d %d %d \n' 111122 222222 333344"
)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

instructions() {
    # The command's words are simple enough to split on spaces, except for
    # printf's quoted format, which eval keeps whole.
    eval "valgrind --tool=callgrind --callgrind-out-file=/dev/null $1" \
        >/dev/null 2>"$tmp/callgrind"
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$tmp/callgrind"
}

hyperfine -N --warmup 100 --runs "$runs" --export-csv "$tmp/times.csv" \
    "${commands[@]}" >/dev/null 2>&1

# hyperfine's CSV: command,mean,stddev,median,user,system,min,max (seconds)
mapfile -t medians < <(awk -F, 'NR > 1 { print $4 }' "$tmp/times.csv")

base_ir=$(instructions /bin/true)
base_time=${medians[1]}
printf '%-12s %14s %8s %12s %8s\n' program instructions ratio 'median µs' ratio
for i in "${!names[@]}"; do
    ir=$(instructions "${commands[$i]}")
    awk -v name="${names[$i]}" -v ir="$ir" -v bir="$base_ir" \
        -v t="${medians[$i]}" -v bt="$base_time" 'BEGIN {
            printf "%-12s %14d %8.3f %12.1f %8.2f\n",
                name, ir, ir / bir, t * 1e6, t / bt
        }'
done
