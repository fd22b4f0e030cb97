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

start_xvfb() {
  local n
  for n in $(seq 90 190); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$run/xvfb.log" 2>&1 &
      xvfb_pid=$!
      local i
      for i in $(seq 1 100); do
        if [ -S "/tmp/.X11-unix/X$n" ]; then
          echo ":$n" >"$run/display"
          return 0
        fi
        if ! kill -0 "$xvfb_pid" 2>/dev/null; then
          break
        fi
        sleep 0.1
      done
      kill "$xvfb_pid" 2>/dev/null || true
      xvfb_pid=""
    fi
  done
  echo "no free X display could be started" >&2
  return 1
}

make_prefix() {
  timeout 120 "$WINE64" wineboot -i >"$run/wineboot.log" 2>&1
  # Keep one server for the whole run; programs then start in milliseconds.
  timeout 60 "$WINE_SERVER" -w
  "$WINE_SERVER" -p
  wine_prefix_settings "$run"
}

export_wine_env "$run"
# Xvfb is started in this shell (not in a step's subshell) so its pid is ours.
start_xvfb
export DISPLAY
DISPLAY=$(cat "$run/display")
step "wine prefix" make_prefix
export VELLOMO_WINE_SESSION=1

# The command runs in the background so that a signal reaches our traps at
# once; it is stopped before the session is torn down.
"$@" &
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
