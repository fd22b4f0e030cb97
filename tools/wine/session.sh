#!/usr/bin/env bash
# Runs a command inside a private Wine session: its own Xvfb display, a fresh
# 64-bit prefix made for this run, and one persistent wineserver. Everything is
# torn down at the end, also on failure or Ctrl-C.
#
#   tools/wine/session.sh COMMAND [ARGS...]
#
# The command sees WINEPREFIX, DISPLAY and VELLOMO_WINE_SESSION=1, which the
# test emulator (tools/wine/emulator.sh) requires.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../lib/steps.sh"
source "$here/env.sh"

run=$(mktemp -d "${TMPDIR:-/tmp}/vellomo-wine.XXXXXX")
xvfb_pid=""

cleanup() {
  set +e
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    timeout 20 "$WINE_SERVER" -k >/dev/null 2>&1
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$run"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

make_prefix() {
  timeout 120 "$WINE64" wineboot -i >"$run/wineboot.log" 2>&1
  # Keep one server for the whole run; programs then start in milliseconds.
  timeout 60 "$WINE_SERVER" -w
  "$WINE_SERVER" -p
  wine_prefix_settings "$run"
}

# Wine starts its desktop process (explorer.exe) for the first program that
# makes a window, and that process keeps the program's standard error open
# until no Windows program is left in the session. Under ctest -j the test
# whose program started it would wait on its output pipe, long after its
# program ended, until its time-out. So a windowless keeper (cmd.exe reading
# a pipe that this shell holds open) runs for the whole session, and the
# desktop is started here, by a program whose output goes to a file.
start_desktop() {
  mkfifo "$run/keeper.in"
  "$WINE64" cmd.exe /c "set /p _=" <"$run/keeper.in" >"$run/keeper.log" 2>&1 &
  exec 9>"$run/keeper.in"
  timeout 60 "$WINE64" rundll32.exe user32.dll,GetDesktopWindow >"$run/desktop.log" 2>&1 ||
    echo "the Wine desktop did not start; the first test with a window starts it" >&2
}

export_wine_env "$run"
# Xvfb is started in this shell (not in a step's subshell) so its pid is ours.
start_own_xvfb "$run"
xvfb_pid=$XVFB_PID
step "wine prefix" make_prefix
# In this shell, not in a step: the keeper's pipe must stay open.
start_desktop
export VELLOMO_WINE_SESSION=1

# The command runs in the background so that a signal reaches our traps at
# once; it is stopped before the session is torn down.
"$@" 9>&- &
child=$!
stop_child() {
  kill -TERM "$child" 2>/dev/null
  wait "$child" 2>/dev/null
  exit "$1"
}
trap 'stop_child 130' INT
trap 'stop_child 143' TERM
set +e
wait "$child"
rc=$?
exit $rc
