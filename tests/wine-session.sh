#!/usr/bin/env bash
# Starts or stops the Wine server that the emulated runs share, in the
# prefix that WINEPREFIX names.
#
#   wine-session.sh start|stop WINE...
#
# WINE is the emulator as the build names it, which may be several words
# (env WINEDEBUG=-all wine, say). Its server is the wineserver beside the
# word that names Wine itself, started with the same words before it.
#
# Suites run at once in one build folder share the prefix and its server:
# each start adds its suite (the CTest process that runs it) to a list
# beside the prefix, each stop takes it off, and the last one off ends the
# server. Suites that have gone without a stop drop off the list. A lock
# beside the prefix keeps the starts and stops in turn; Wine's processes do
# not inherit it, or the server would hold it for as long as it runs.
#
# Exit status: 0 done, 1 Wine could not be started (what it said is shown),
# 2 set-up error.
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

prefix=${WINEPREFIX:-$HOME/.wine}
suite=$PPID
mkdir -p "$(dirname "$prefix")" || exit 2
exec 9>"$prefix.lock" || exit 2
if ! flock -w 600 9; then
    echo "wine-session.sh: $prefix.lock is still held after 10 minutes" >&2
    exit 2
fi
users=$prefix.users
# The suites on the list that still run.
others() {
    local pid
    [ -f "$users" ] || return 0
    while read -r pid; do
        [ "$pid" != "$suite" ] && kill -0 "$pid" 2>/dev/null && echo "$pid"
    done <"$users"
}
still=$(others)

case $action in
    start)
        if [ -z "$still" ]; then
            # Sets the prefix up now rather than during the first run; its
            # messages belong to the set-up, not to any run of the program.
            log=$(mktemp) || exit 2
            trap 'rm -f "$log"' EXIT
            if ! "${wine[@]}" wineboot --init </dev/null >"$log" 2>&1 9>&-; then
                echo "wine-session.sh: Wine could not set up $prefix:" >&2
                cat "$log" >&2
                exit 1
            fi
            # Then a server that stays until stopped, so that no run pays for
            # starting one; a server left by a suite that has gone is ended
            # first. It must not hold on to the test's output, or the test
            # would not end.
            "${server[@]}" -k 2>/dev/null 9>&-
            if ! "${server[@]}" -p </dev/null >"$log" 2>&1 9>&-; then
                echo "wine-session.sh: the Wine server did not start:" >&2
                cat "$log" >&2
                exit 1
            fi
        fi
        printf '%s\n' $still "$suite" >"$users"
        ;;
    stop)
        if [ -n "$still" ]; then
            printf '%s\n' $still >"$users"
        else
            rm -f "$users"
            "${server[@]}" -k 2>/dev/null 9>&-
        fi
        exit 0
        ;;
    *)
        echo "wine-session.sh: start or stop, not '$action'" >&2
        exit 2
        ;;
esac
