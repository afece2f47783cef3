#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Checks that the documents say what is so: what they show of the program's
# output is what it writes, and what they name of the project is what the
# project's own files say.
#
#   docs.sh manpage PAGE COMMAND...
#       mandoc finds nothing to warn about; man(1) renders the page with the
#       project's name and version (TOLVA_HELLO_VERSION) in its footer; the
#       output that it shows, that of its example, and its byte counts
#       are COMMAND's
#   docs.sh readme SOURCE COMMAND...
#       README.md shows COMMAND's output and its byte counts (its table of
#       release files is checked by `tools/targets.py check`); its
#       package line is the native preset's packages on every Debian
#       release it names; and neither it nor the documents of doc/ (*.md,
#       *.in) name the version, whatever a build in the source put beside
#       them
#   docs.sh readme-txt README COMMAND...
#       the README.txt of the Windows .zip shows COMMAND's output, and
#       gives the exit statuses that COMMAND ends with, to a file and to
#       one open only for reading
#   docs.sh news SOURCE
#       NEWS's first entry is the version (TOLVA_HELLO_VERSION)
#
# COMMAND is the program, behind its emulator where it needs one. The exit
# statuses are the harness's (tests/harness.sh).
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/harness.sh"
calls=("docs.sh manpage PAGE COMMAND..." "docs.sh readme SOURCE COMMAND..."
    "docs.sh readme-txt README COMMAND..." "docs.sh news SOURCE")
[ $# -ge 2 ] || usage "${calls[@]}"
kind=$1 name=docs.$1
shift
version=${TOLVA_HELLO_VERSION-}
[ -n "$version" ] || setup_error "TOLVA_HELLO_VERSION, the project's version, is not set"
scratch

# output_of COMMAND...: the program's output, in $tmp/out.
output_of() {
    "$@" >"$tmp/out" 2>"$tmp/err" </dev/null ||
        setup_error "the program does not run: $(head -c 200 "$tmp/err")"
}
# counts_in WHAT TEXT REGEX: the byte counts that TEXT gives, in the
# phrases that the extended REGEX matches, must be the output's: its size
# where a line ends in LF, then where it ends in CR LF (Windows).
counts_in() {
    local lf crlf said
    lf=$(wc -c <"$tmp/out") crlf=$(($(wc -c <"$tmp/out") + $(wc -l <"$tmp/out")))
    said=$(grep -oE -- "$3" <<<"$2" | grep -oE '[0-9]+' | tr '\n' ' ')
    [ "$said" = "$lf $crlf " ] ||
        fail "$1 gives the output's size as '${said:-nothing}', not $lf bytes, $crlf on Windows"
}

case $kind in
    manpage)
        page=$1
        shift
        [ $# -gt 0 ] || usage "docs.sh manpage PAGE COMMAND..."
        need mandoc mandoc
        need man man-db
        if ! lint=$(mandoc -T lint -W warning "$page" 2>&1) || [ -n "$lint" ]; then
            fail "mandoc -T lint -W warning:"
            printf '%s\n' "$lint" >&2
        fi
        if ! text=$(MANWIDTH=80 man -l "$page" 2>"$tmp/err") || [ -s "$tmp/err" ]; then
            fail "man -l could not render it cleanly:"
            cat "$tmp/err" >&2
        fi
        for want in 'TOLVA-HELLO(1)' 'EXIT STATUS' "tolva-hello $version"; do
            grep -qF -- "$want" <<<"$text" || fail "the rendered page lacks '$want'"
        done
        # The literal display of DESCRIPTION, as its source has it (\& keeps
        # the trailing space), and the example's `tolva-hello | sed -n l`.
        output_of "$@"
        sed -n '/^\.Sh DESCRIPTION/,/^\.Sh /p' "$page" |
            sed -n '/^\.Bd -literal/,/^\.Ed/{/^\./d;s/\\&$//;p;}' >"$tmp/shown"
        same_bytes "$tmp/out" "$tmp/shown" "the page's DESCRIPTION shows other output than the program's"
        sed -n '/^\$ tolva-hello | sed -n l$/,/^\.Ed/{/^\$ /d;/^\./d;p;}' "$page" >"$tmp/example"
        sed -n l "$tmp/out" >"$tmp/marked"
        same_bytes "$tmp/marked" "$tmp/example" "the page's example of 'sed -n l' shows other lines than the program's"
        counts_in "the page" "$(cat "$page")" '[0-9]+ bytes in all'
        ;;
    readme)
        source=$1
        shift
        [ $# -gt 0 ] || usage "docs.sh readme SOURCE COMMAND..."
        readme=$source/README.md
        [ -f "$readme" ] || setup_error "no $readme"
        targets=$source/tools/targets.py
        # The output, in the first block that names no language.
        output_of "$@"
        # shellcheck disable=SC2016
        awk '/^```$/ { if (inside) exit; inside = 1; next } inside' "$readme" >"$tmp/shown"
        same_bytes "$tmp/out" "$tmp/shown" "README.md shows other output than the program's"
        counts_in README.md "$(tr '\n' ' ' <"$readme")" '[0-9]+ bytes, [0-9]+ on Windows'

        # The package line, for every Debian release that it names.
        sed -n '/^sudo apt-get install/,/^```/p' "$readme" | sed '$d' | tr -d '\\\n' |
            tr -s ' ' '\n' | sed '1,4d' | sort >"$tmp/line"
        debians=$(grep -o 'On Debian [0-9]\+\( or [0-9]\+\)*' "$readme" | grep -o '[0-9]\+')
        [ -n "$debians" ] || fail "README.md says on no Debian release what to install"
        for debian in $debians; do
            python3 "$targets" --debian "$debian" packages:native 2>/dev/null |
                sort >"$tmp/packages" || setup_error "cannot read the native preset's packages"
            if ! cmp -s "$tmp/packages" "$tmp/line"; then
                fail "README.md's package line is not the native preset's packages on Debian $debian:"
                diff "$tmp/packages" "$tmp/line" >&2
            fi
        done

        # The version is project(VERSION)'s alone.
        if grep -lF -- "$version" "$readme" "$source"/doc/*.md "$source"/doc/*.in >"$tmp/named-version"; then
            fail "these name the version $version, which they must not: $(tr '\n' ' ' <"$tmp/named-version")"
        fi
        ;;
    readme-txt)
        readme=$1
        shift
        [ $# -gt 0 ] || usage "docs.sh readme-txt README COMMAND..."
        [ -f "$readme" ] || setup_error "no $readme"
        # The output, in its first indented block, with its CR LF.
        output_of "$@"
        awk '/^    / { sub(/^    /, ""); print; inside = 1; next } inside { exit }' \
            "$readme" >"$tmp/shown"
        same_bytes "$tmp/out" "$tmp/shown" "README.txt shows other output than the program's"
        # The statuses of its section "Exit status", a heading above a line
        # of dashes: 0, as above, and the program's to a read-only file.
        said=$(tr -d '\r' <"$readme" |
            awk '/^-+$/ { section = previous } { previous = $0 }
                 section == "Exit status" && /^    [0-9]+ / { print $1 }' | tr '\n' ' ')
        : >"$tmp/read-only"
        "$@" 1<"$tmp/read-only" 2>/dev/null </dev/null
        status=$?
        [ "$said" = "0 $status " ] ||
            fail "README.txt gives the exit statuses as '$said', not 0 and $status, those of the program"
        ;;
    news)
        source=$1
        news=$source/NEWS
        [ -f "$news" ] || setup_error "no $news"
        if command -v dpkg-parsechangelog >/dev/null; then
            top=$(dpkg-parsechangelog -l "$news" -S Version 2>"$tmp/err") ||
                fail "NEWS does not parse as a Debian changelog: $(cat "$tmp/err")"
        else
            top=$(sed -n '1s/^tolva-hello (\([^)]*\)).*/\1/p' "$news")
        fi
        [ "$top" = "$version" ] ||
            fail "NEWS's first entry is ${top:-no version}, not $version: say in NEWS what the release changes"
        ;;
    *)
        usage "${calls[@]}"
        ;;
esac
finish
