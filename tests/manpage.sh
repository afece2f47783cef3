#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Checks the manual page: mandoc finds nothing to warn about, and man(1)
# renders it with the two lines of the program's output in it, and the
# project's name and version (TOLVA_HELLO_VERSION) in its footer.
#
#   manpage.sh PAGE
#
# The exit statuses are the harness's (tests/harness.sh).
set -u
name=manpage
. "$(dirname "$0")/harness.sh"

if [ $# -ne 1 ]; then
    usage "manpage.sh PAGE"
fi
page=$1
need mandoc mandoc
need man man-db

lint=$(mandoc -T lint -W warning "$page" 2>&1)
if [ $? -ne 0 ] || [ -n "$lint" ]; then
    fail "mandoc -T lint -W warning:"
    printf '%s\n' "$lint" >&2
fi

scratch
text=$(MANWIDTH=80 man -l "$page" 2>"$tmp/err")
if [ $? -ne 0 ] || [ -s "$tmp/err" ]; then
    fail "man -l could not render it cleanly:"
    cat "$tmp/err" >&2
fi
for want in 'TOLVA-HELLO(1)' 'Tolva Hello world!' '111122 222222 333344' \
    'EXIT STATUS' "tolva-hello ${TOLVA_HELLO_VERSION:?}"; do
    grep -qF -- "$want" <<<"$text" || fail "the rendered page lacks '$want'"
done
finish
