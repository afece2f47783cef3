#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Lints the tree's own sources, found in SOURCE (its build/ and .git/ left
# out): every finding fails.
#
#   lint.sh shell SOURCE         shellcheck on every shell script
#   lint.sh python SOURCE        pyflakes3 on every Python script
#   lint.sh format SOURCE        clang-format --dry-run -Werror on the C++
#                                sources, with the tree's .clang-format
#   lint.sh tidy SOURCE BUILD    clang-tidy on the C++ source, with the
#                                tree's .clang-tidy and BUILD's
#                                compile_commands.json
#   lint.sh tidy-windows SOURCE TRIPLE...
#                                clang-tidy on the suite's Windows launcher,
#                                as clang compiles for each MinGW-w64
#                                TRIPLE, with the tree's .clang-tidy
#   lint.sh files SOURCE         every source file carries its SPDX line,
#                                and every script with a #! line may be run
#
# The exit statuses are the harness's (tests/harness.sh).
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=harness.sh
. "$here/harness.sh"
calls=("lint.sh shell|python|format|files SOURCE" "lint.sh tidy SOURCE BUILD"
    "lint.sh tidy-windows SOURCE TRIPLE...")
[ $# -ge 2 ] || usage "${calls[@]}"
kind=$1 source=$(cd "$2" && pwd) name=lint.$1
[ -d "$source" ] || setup_error "no source folder $2"
scratch

# files_of: the tree's files, one a line, relative to SOURCE.
files_of() {
    (cd "$source" && find . \( -path ./build -o -path ./.git \) -prune -o -type f -print |
        sed 's|^\./||' | LC_ALL=C sort)
}
# scripts_of PATTERN: the files whose #! line matches PATTERN, or whose
# name ends in the language's suffix.
scripts_of() {
    files_of | while IFS= read -r file; do
        case $file in
            *."$2") echo "$file" ;;
            *) head -n 1 "$source/$file" | grep -Eq "^#!.*$1" && echo "$file" ;;
        esac
    done
}

case $kind in
    shell)
        need shellcheck shellcheck
        mapfile -t scripts < <(scripts_of '(/|env )(ba)?sh$' sh)
        [ ${#scripts[@]} -gt 0 ] || setup_error "no shell script in $source"
        (cd "$source" && shellcheck --external-sources --source-path=SCRIPTDIR "${scripts[@]}") ||
            fail "shellcheck finds faults in the shell scripts"
        echo "lint.shell: ${#scripts[@]} scripts"
        ;;
    python)
        need pyflakes3 pyflakes3
        mapfile -t scripts < <(scripts_of 'python3?$' py)
        [ ${#scripts[@]} -gt 0 ] || setup_error "no Python script in $source"
        (cd "$source" && pyflakes3 "${scripts[@]}") ||
            fail "pyflakes3 finds faults in the Python scripts"
        echo "lint.python: ${#scripts[@]} scripts"
        ;;
    format)
        need clang-format clang-format
        mapfile -t sources < <(files_of | grep '\.cpp$')
        (cd "$source" && clang-format --style=file --dry-run -Werror "${sources[@]}") ||
            fail "the C++ sources are not formatted as .clang-format says"
        ;;
    tidy)
        [ $# -eq 3 ] || usage "lint.sh tidy SOURCE BUILD"
        build=$3
        need clang-tidy clang-tidy
        [ -f "$build/compile_commands.json" ] ||
            setup_error "no $build/compile_commands.json to read the compile flags from"
        (cd "$source" && clang-tidy --quiet -p "$build" main.cpp) >"$tmp/log" 2>&1 || {
            cat "$tmp/log" >&2
            fail "clang-tidy finds faults in main.cpp"
        }
        ;;
    tidy-windows)
        [ $# -ge 3 ] || usage "lint.sh tidy-windows SOURCE TRIPLE..."
        shift 2
        need clang-tidy clang-tidy
        # A Windows program includes <windows.h>, which names what it needs
        # in headers of its own: misc-include-cleaner (clang-tidy 17 on,
        # Debian 13's) would have each of those included instead.
        for triple in "$@"; do
            (cd "$source" && clang-tidy --quiet --checks=-misc-include-cleaner tests/launcher.cpp -- \
                --target="$triple" -std=c++17) >"$tmp/log" 2>&1 || {
                cat "$tmp/log" >&2
                fail "clang-tidy finds faults in tests/launcher.cpp for $triple"
            }
        done
        ;;
    files)
        # Source files, by name; the documents, data and notices are not.
        files_of | grep -E '(\.(cpp|h|cmake|sh|py|mjs|in|toml|manifest)|CMakeLists\.txt|^\.clang-(format|tidy)|^\.ci/run)$' |
            while IFS= read -r file; do
                head -n 5 "$source/$file" | grep -q 'SPDX-License-Identifier: MIT' ||
                    echo "$file"
            done >"$tmp/unlicensed"
        [ -s "$tmp/unlicensed" ] &&
            fail "these have no SPDX-License-Identifier line: $(tr '\n' ' ' <"$tmp/unlicensed")"
        files_of | while IFS= read -r file; do
            head -c 2 "$source/$file" | grep -q '^#!' && [ ! -x "$source/$file" ] && echo "$file"
        done >"$tmp/unrunnable"
        [ -s "$tmp/unrunnable" ] &&
            fail "these have a #! line but may not be run: $(tr '\n' ' ' <"$tmp/unrunnable")"
        ;;
    *)
        usage "${calls[@]}"
        ;;
esac
finish
