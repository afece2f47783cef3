#!/bin/sh
# SPDX-License-Identifier: MIT
#
# Starts or ends the Wine server that the runs of a Windows build share, in
# the prefix that WINEPREFIX names.
#
#   wine-session.sh start|stop WINE...
#
# WINE is the emulator as the build names it. start sets the prefix up
# (wineboot), whose messages belong to the set-up and not to any run of the
# program, with a server that stays for a few seconds after its last
# client, so that the runs need not start one each, and with no debugger
# for a program that crashes. stop waits for that server to end, and with
# it every process of Wine's: suites that run at once in one build folder
# share the server, and it ends after the last.
#
# The exit statuses are the harness's (tests/harness.sh).
set -u
name=wine.${1-}
here=$(dirname "$0")
. "$here/harness.sh"
if [ $# -lt 2 ]; then
    usage "wine-session.sh start|stop WINE..."
fi
action=$1
# The rest, "$@", is Wine, as the build names it.
shift
need "$1" wine
need flock util-linux
# wineserver beside the wine that the build names.
path=$(command -v "$1")
server=$(dirname "$path")/wineserver
[ -x "$server" ] || server=wineserver
need "$server" wine
: "${WINEPREFIX:?}"

case $action in
    start)
        scratch
        unset TMPDIR # Debian 13's Wine aborts when it is set
        mkdir -p "$WINEPREFIX" || setup_error "cannot make $WINEPREFIX"
        # Suites at once in one build folder start one at a time; the first
        # starts the server, the others find it running.
        exec 9>"$WINEPREFIX/../session.lock" && flock 9 ||
            setup_error "cannot lock $WINEPREFIX"
        # Debian's Wine keeps its server's socket in a folder under /tmp
        # whose name, relative to /tmp, the prefix's file wineserver gives
        # (read-only for its owner, else Wine makes a new one): that name
        # leads back into the build folder, since Wine 10 cannot be given
        # TMPDIR (it aborts).
        seed=$WINEPREFIX/wineserver
        mkdir -p "$(dirname "$WINEPREFIX")/tmp" || setup_error "cannot make Wine's folder"
        folder=$("${PYTHON3:-python3}" -c 'import os, sys
print(os.path.relpath(os.path.realpath(sys.argv[1]), os.path.realpath("/tmp")))' \
            "$(dirname "$WINEPREFIX")/tmp/wine")
        if [ "$(cat "$seed" 2>/dev/null)" != "$folder" ]; then
            rm -f "$seed" && printf %s "$folder" >"$seed" && chmod 0400 "$seed" ||
                setup_error "cannot write $seed"
        fi
        # The server holds descriptors for each client, and runs at once
        # (concurrent's 200) need more than the 1024 that a login's soft
        # limit gives: 64-bit Wine's clients then fail to load their DLLs
        # (STATUS_TOO_MANY_OPENED_FILES). It takes the hard limit (POSIX
        # sh's ulimit sets no other limit than a file's size).
        with_files() {
            "${PYTHON3:-python3}" -c 'import os, resource, signal, sys
for name in ("SIGPIPE", "SIGXFSZ"):
    signal.signal(getattr(signal, name), signal.SIG_DFL)
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
try:
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
except (ValueError, OSError):
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(65536, hard), hard))
os.execvp(sys.argv[1], sys.argv[1:])' "$@"
        }
        # Not a descriptor of the test's own: the server outlives it. One
        # that another suite started already serves this prefix, and then
        # wineboot finds it.
        with_files "$server" -p5 </dev/null >"$tmp/log" 2>&1 9>&-
        # A server that no program has used yet never ends by itself: where
        # Wine cannot set the prefix up, it is ended here, or wine.stop
        # would wait for it for ever.
        given_up() {
            "$server" -k </dev/null >/dev/null 2>&1
            setup_error "$@"
        }
        with_files "$@" wineboot --init </dev/null >>"$tmp/log" 2>&1 9>&- ||
            given_up "Wine could not set up $WINEPREFIX" "$tmp/log"
        # No debugger starts when a program crashes: Wine's default,
        # winedbg --auto, would keep each crashed run alive for seconds and
        # outlive the suite. With the Debugger value empty (not missing,
        # which means winedbg), Wine says what crashed on standard error
        # and ends the program at once, with the exception's code. Auto is
        # 1, so that Wine asks nobody first: with 0, a program that has
        # loaded user32 would wait on a message box. A 64-bit prefix keeps
        # the value twice, for 32-bit and for 64-bit programs: both are
        # set.
        aedebug='HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'
        for view in 32 64; do
            for value in Auto=1 Debugger=; do
                with_files "$@" reg add "$aedebug" /v "${value%%=*}" /t REG_SZ \
                    /d "${value#*=}" /f "/reg:$view" </dev/null >>"$tmp/log" 2>&1 9>&- ||
                    given_up "Wine could not turn its debugger off in $WINEPREFIX" "$tmp/log"
            done
        done
        ;;
    stop)
        TMPDIR='' && unset TMPDIR
        "$server" -w </dev/null >/dev/null 2>&1
        ;;
    *)
        usage "wine-session.sh start|stop WINE..."
        ;;
esac
