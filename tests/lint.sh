#!/bin/sh
# SPDX-License-Identifier: MIT
#
# Lints the tree's own sources, found in SOURCE (its build/ and .git/ left
# out): every finding fails.
#
#   lint.sh shell SOURCE         shellcheck on every shell script
#   lint.sh posix SOURCE         checkbashisms on every script in POSIX sh:
#                                those whose #! line is /bin/sh, and those
#                                that they source (# shellcheck shell=sh)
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
here=$(dirname "$0")
# shellcheck source=harness.sh
. "$here/harness.sh"
calls() {
    usage "lint.sh shell|posix|python|format|files SOURCE" "lint.sh tidy SOURCE BUILD" \
        "lint.sh tidy-windows SOURCE TRIPLE..."
}
[ $# -ge 2 ] || calls
kind=$1 name=lint.$1
source=$(cd "$2" && pwd) || setup_error "no source folder $2"
scratch

# files_of: the tree's files, one a line, relative to SOURCE.
files_of() {
    (cd "$source" && find . \( -path ./build -o -path ./.git \) -prune -o -type f -print |
        sed 's|^\./||' | LC_ALL=C sort)
}
# scripts_of PATTERN SUFFIX: the files whose #! line matches PATTERN, or
# whose name ends in the language's SUFFIX, into $tmp/scripts; their
# number in count.
scripts_of() {
    files_of | while IFS= read -r file; do
        case $file in
            *."$2") echo "$file" ;;
            *) head -n 1 "$source/$file" | grep -Eq "^#!.*$1" && echo "$file" ;;
        esac
    done >"$tmp/scripts"
    count=$(grep -c . "$tmp/scripts")
}
# on_scripts COMMAND...: COMMAND run in SOURCE on the files of
# $tmp/scripts (which have no newline in their names).
on_scripts() {
    (cd "$source" && tr '\n' '\0' <"$tmp/scripts" | xargs -0 "$@")
}

case $kind in
    shell)
        need shellcheck shellcheck
        scripts_of '(/|env )(ba)?sh$' sh
        [ "$count" -gt 0 ] || setup_error "no shell script in $source"
        on_scripts shellcheck --external-sources --source-path=SCRIPTDIR ||
            fail "shellcheck finds faults in the shell scripts"
        echo "lint.shell: $count scripts"
        ;;
    posix)
        need checkbashisms devscripts
        # The scripts that any sh runs, and what they source.
        files_of | while IFS= read -r file; do
            case $(head -n 1 "$source/$file") in
                '#!/bin/sh' | '#!/bin/sh '* | '# shellcheck shell=sh') echo "$file" ;;
            esac
        done >"$tmp/scripts"
        count=$(grep -c . "$tmp/scripts")
        [ "$count" -gt 0 ] || setup_error "no POSIX sh script in $source"
        # checkbashisms takes a sourced file, with no #! line, with -f.
        on_scripts checkbashisms --force --posix ||
            fail "checkbashisms finds what is not POSIX sh in the scripts that any sh runs"
        echo "lint.posix: $count scripts"
        ;;
    python)
        need pyflakes3 pyflakes3
        scripts_of 'python3?$' py
        [ "$count" -gt 0 ] || setup_error "no Python script in $source"
        on_scripts pyflakes3 ||
            fail "pyflakes3 finds faults in the Python scripts"
        # The drivers are Python 3.9's: read with its grammar, whatever
        # Python runs the lint, and with no X | Y in an annotation, which
        # 3.9 evaluates and cannot.
        (cd "$source" && "${PYTHON3:-python3}" -c '
import ast, sys
found = False
for path in sys.stdin.read().splitlines():
    with open(path, "rb") as f:
        text = f.read()
    try:
        tree = ast.parse(text, path, feature_version=(3, 9))
    except SyntaxError as e:
        print("%s:%s: not Python 3.9: %s" % (path, e.lineno, e.msg))
        found = True
        continue
    for node in ast.walk(tree):
        notes = [getattr(node, "returns", None)]
        notes += [a.annotation for a in getattr(getattr(node, "args", None), "args", [])
                  if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef))]
        if isinstance(node, ast.AnnAssign):
            notes.append(node.annotation)
        for note in notes:
            if note is not None and any(isinstance(n, ast.BinOp) and isinstance(n.op, ast.BitOr)
                                        for n in ast.walk(note)):
                print("%s:%d: not Python 3.9: X | Y in an annotation" % (path, note.lineno))
                found = True
sys.exit(1 if found else 0)' <"$tmp/scripts") ||
            fail "Python scripts use what Python 3.9 lacks"
        echo "lint.python: $count scripts"
        ;;
    format)
        need clang-format clang-format
        files_of | grep '\.cpp$' >"$tmp/scripts"
        on_scripts clang-format --style=file --dry-run -Werror ||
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
        # Debian 13's) would have each of those included instead. The
        # headers are read where configure found them, /usr/TRIPLE/include:
        # clang would look two folders above the first TRIPLE-gcc on PATH,
        # and a folder of links to the compilers (ccache's) has none.
        for triple in "$@"; do
            (cd "$source" && clang-tidy --quiet --checks=-misc-include-cleaner tests/launcher.cpp -- \
                --target="$triple" --sysroot=/usr -std=c++17) >"$tmp/log" 2>&1 || {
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
            [ "$(od -An -c -N 2 "$source/$file" | tr -d ' ')" = '#!' ] && [ ! -x "$source/$file" ] && echo "$file"
        done >"$tmp/unrunnable"
        [ -s "$tmp/unrunnable" ] &&
            fail "these have a #! line but may not be run: $(tr '\n' ' ' <"$tmp/unrunnable")"
        ;;
    *)
        calls
        ;;
esac
finish
