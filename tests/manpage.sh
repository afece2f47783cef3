#!/usr/bin/env bash
# Checks the manual page: mandoc finds nothing to warn about, and man(1)
# renders it with the two lines of the program's output in it.
#
#   manpage.sh PAGE
#
# Exit status: 0 passed, 1 failed, 77 mandoc or man is not installed.
set -u

if [ $# -ne 1 ]; then
    echo "usage: manpage.sh PAGE" >&2
    exit 2
fi
page=$1

for tool in mandoc man; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed (Debian: mandoc, man-db)"
        exit 77
    fi
done

failed=0
lint=$(mandoc -T lint -W warning "$page" 2>&1)
if [ $? -ne 0 ] || [ -n "$lint" ]; then
    echo "manpage: mandoc -T lint -W warning:" >&2
    printf '%s\n' "$lint" >&2
    failed=1
fi

err=$(mktemp) || exit 2
trap 'rm -f "$err"' EXIT
text=$(MANWIDTH=80 man -l "$page" 2>"$err")
if [ $? -ne 0 ] || [ -s "$err" ]; then
    echo "manpage: man -l could not render it cleanly:" >&2
    cat "$err" >&2
    failed=1
fi
for want in 'TOLVA-HELLO(1)' 'Tolva Hello world!' '111122 222222 333344' \
    'EXIT STATUS'; do
    if ! grep -qF -- "$want" <<<"$text"; then
        echo "manpage: the rendered page lacks '$want'" >&2
        failed=1
    fi
done
exit "$failed"
