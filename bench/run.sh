#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Builds the program five ways (g++, clang++, static-pie on musl and on
# glibc, and dynamic on musl) and sets their start-up cost beside that of
# /bin/true and of printf(1) writing the same lines: instructions counted
# by callgrind (repeatable) and the median wall time of many runs by
# hyperfine (noisy). Output goes to /dev/null throughout.
#
#   bench/run.sh [RUNS]     timed runs of each command, default 2000
set -euo pipefail

cd "$(dirname "$0")/.."
runs=${1:-2000}

for tool in valgrind hyperfine; do
    if ! command -v "$tool" >/dev/null; then
        echo "bench: $tool is missing (Debian: apt-get install $tool)" >&2
        exit 1
    fi
done

for preset in native clang static static-glibc musl; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" >/dev/null
done

# /bin/true second: the ratios are to it. Each command is one string of
# words, which eval (for valgrind) and hyperfine split as sh does: a path
# is quoted, so that a clone in a folder whose name has a space in it
# measures the same programs. built holds each build's executable, for
# its stripped size, and nothing for the others.
names=(tolva-hello /bin/true 'clang++' static static-glibc musl 'printf(1)')
built=(
    "$PWD/build/native/tolva-hello"
    ''
    "$PWD/build/clang/tolva-hello"
    "$PWD/build/static/tolva-hello"
    "$PWD/build/static-glibc/tolva-hello"
    "$PWD/build/musl/tolva-hello"
    ''
)
commands=(
    "$(printf '%q' "${built[0]}")"
    /bin/true
    "$(printf '%q' "${built[2]}")"
    "$(printf '%q' "${built[3]}")"
    "$(printf '%q' "${built[4]}")"
    "$(printf '%q' "${built[5]}")"
    # printf(1) writing the program's own two lines.
    "/usr/bin/printf '%s\\n%s\\n' $(build/native/tolva-hello | while IFS= read -r line; do
        printf '%q ' "$line"
    done)"
)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

instructions() {
    # The command's words, split as sh splits them: printf's quoted
    # format and a quoted path stay whole.
    local count
    if ! eval "valgrind --tool=callgrind --callgrind-out-file=/dev/null $1" \
        >/dev/null 2>"$tmp/callgrind"; then
        echo "bench: valgrind cannot count '$1':" >&2
        tail -n 5 "$tmp/callgrind" >&2
        exit 1
    fi
    count=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$tmp/callgrind")
    [ -n "$count" ] || { echo "bench: valgrind counted nothing for '$1'" >&2; exit 1; }
    echo "$count"
}

# The machine's speed drifts over seconds, so the runs are split into rounds
# of the commands back to back, each round in a rotated order; a
# command's figure is the median over the rounds of its median, and its ratio
# the median of its per-round ratios to /bin/true.
rounds=10
per=$(((runs + rounds - 1) / rounds))
for ((r = 0; r < rounds; r++)); do
    order=() round=()
    for i in "${!commands[@]}"; do
        k=$(((i + r) % ${#commands[@]}))
        order+=("$k")
        round+=("${commands[$k]}")
    done
    if ! hyperfine -N --warmup 20 --runs "$per" --export-csv "$tmp/round.csv" \
        "${round[@]}" >/dev/null 2>"$tmp/hyperfine"; then
        echo "bench: hyperfine failed:" >&2
        tail -n 5 "$tmp/hyperfine" >&2
        exit 1
    fi
    # hyperfine's CSV: command,mean,stddev,median,user,system,min,max (s)
    awk -F, -v r="$r" -v order="${order[*]}" '
        BEGIN { split(order, k, " ") }
        NR > 1 { print r, k[NR - 1], $4 }' "$tmp/round.csv" >>"$tmp/medians"
done

median() {
    sort -g | awk '{ v[NR] = $1 }
        END { print (v[int((NR + 1) / 2)] + v[int(NR / 2) + 1]) / 2 }'
}
time_of() { awk -v k="$1" '$2 == k { print $3 }' "$tmp/medians" | median; }
ratio_of() {
    awk -v k="$1" '$2 == 1 { base[$1] = $3 } $2 == k { t[$1] = $3 }
        END { for (r in t) print t[r] / base[r] }' "$tmp/medians" | median
}

# The size of each build's executable once stripped, as it is installed.
stripped() {
    if [ -n "$1" ]; then
        strip -o "$tmp/stripped" "$1" && wc -c <"$tmp/stripped"
    else
        echo -
    fi
}

# Each command's instructions, first, since every row's ratio is to those
# of /bin/true.
irs=()
for i in "${!commands[@]}"; do
    irs+=("$(instructions "${commands[$i]}")")
done

printf '%-12s %14s %8s %12s %8s %10s\n' program instructions ratio \
    'median µs' ratio stripped
for i in "${!names[@]}"; do
    awk -v name="${names[$i]}" -v ir="${irs[$i]}" -v bir="${irs[1]}" \
        -v t="$(time_of "$i")" -v tr="$(ratio_of "$i")" \
        -v size="$(stripped "${built[$i]}")" 'BEGIN {
            printf "%-12s %14d %8.3f %12.1f %8.2f %10s\n",
                name, ir, ir / bir, t * 1e6, tr, size
        }'
done
