#!/usr/bin/env bash
# Starts or stops the Wine server that the emulated runs share, in the
# prefix that WINEPREFIX names.
#
#   wine-session.sh start|stop WINE...
#
# WINE is the emulator as the build names it, which may be several words
# (env WINEDEBUG=-all wine, say). Its server is the wineserver beside the
# word that names Wine itself, started with the same words before it.
set -u

if [ $# -lt 2 ]; then
    echo "usage: wine-session.sh start|stop WINE..." >&2
    exit 2
fi
action=$1
shift
wine=("$@")

server=()
for ((i = 0; i < ${#wine[@]}; i++)); do
    word=${wine[$i]}
    case ${word##*/} in
        wine | wine64 | wine-stable | wine64-stable) ;;
        *) continue ;;
    esac
    path=$(command -v "$word") || continue
    if [ -x "$(dirname "$path")/wineserver" ]; then
        server=("${wine[@]:0:i}" "$(dirname "$path")/wineserver")
    else
        server=("${wine[@]:0:i}" wineserver)
    fi
    break
done
if [ ${#server[@]} -eq 0 ]; then
    echo "wine-session.sh: no Wine in '${wine[*]}'" >&2
    exit 2
fi

case $action in
    start)
        # Sets the prefix up now rather than during the first run; its
        # messages belong to the set-up, not to any run of the program.
        "${wine[@]}" wineboot --init </dev/null >/dev/null 2>&1 || exit 1
        # Then a server that stays until stopped, so that no run pays for
        # starting one. It must not hold on to the test's output, or the
        # test would not end.
        "${server[@]}" -k
        "${server[@]}" -p </dev/null >/dev/null 2>&1
        ;;
    stop)
        "${server[@]}" -k
        exit 0
        ;;
    *)
        echo "wine-session.sh: start or stop, not '$action'" >&2
        exit 2
        ;;
esac
