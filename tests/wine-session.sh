#!/usr/bin/env bash
# Starts or stops the Wine server that the emulated runs share, in the
# prefix that WINEPREFIX names.
#
#   wine-session.sh start|stop WINE
set -u

if [ $# -ne 2 ]; then
    echo "usage: wine-session.sh start|stop WINE" >&2
    exit 2
fi
wine=$2
server=$(dirname "$(command -v "$wine")")/wineserver
[ -x "$server" ] || server=wineserver

case $1 in
    start)
        # Sets the prefix up now rather than during the first run; its
        # messages belong to the set-up, not to any run of the program.
        "$wine" wineboot --init </dev/null >/dev/null 2>&1 || exit 1
        # Then a server that stays until stopped, so that no run pays for
        # starting one. It must not hold on to the test's output, or the
        # test would not end.
        "$server" -k
        "$server" -p </dev/null >/dev/null 2>&1
        ;;
    stop)
        "$server" -k
        exit 0
        ;;
    *)
        echo "wine-session.sh: start or stop, not '$1'" >&2
        exit 2
        ;;
esac
