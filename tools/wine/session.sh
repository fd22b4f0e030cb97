#!/usr/bin/env bash
# Runs a command inside private Wine sessions: VELLOMO_WINE_SLOTS of them
# (default 1), each with its own Xvfb display, a fresh 64-bit prefix made for
# this run, one persistent wineserver and a desktop. Everything is torn down
# at the end, also on failure or Ctrl-C.
#
#   [VELLOMO_WINE_SLOTS=N] tools/wine/session.sh COMMAND [ARGS...]
#
# The command sees the first slot's WINEPREFIX and DISPLAY,
# VELLOMO_WINE_SESSION=1, which the test emulator (tools/wine/emulator.sh)
# requires, and VELLOMO_WINE_SLOTS_DIR. A ctest command is given the slots as
# its resources: each test runs in a slot of its own.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../lib/steps.sh"
source "$here/env.sh"

run=$(mktemp -d "${TMPDIR:-/tmp}/vellomo-wine.XXXXXX")
slots=${VELLOMO_WINE_SLOTS:-1}
case "$slots" in '' | *[!0-9]* | 0) slots=1 ;; esac
xvfb_pids=""
holder_pids=""

cleanup() {
  set +e
  local i
  for i in $(seq 1 "$slots"); do
    if [ -d "$run/s$i/prefix" ]; then
      WINEPREFIX="$run/s$i/prefix" timeout 20 "$WINE_SERVER" -k >/dev/null 2>&1
    fi
  done
  for pid in $holder_pids $xvfb_pids; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$run"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

make_prefix_once() {
  local dir=$1
  timeout 120 "$WINE64" wineboot -i >"$dir/wineboot.log" 2>&1 || {
    echo "wineboot failed (exit $?)"
    return 1
  }
  # Keep one server for the whole run; programs then start in milliseconds.
  timeout 60 "$WINE_SERVER" -w || {
    echo "the server of wineboot did not end (exit $?)"
    return 1
  }
  "$WINE_SERVER" -p || {
    echo "no persistent server (exit $?)"
    return 1
  }
  wine_prefix_settings "$dir" || {
    echo "the prefix settings failed (exit $?)"
    return 1
  }
}

# A prefix that fails to come up on a loaded machine is made again once,
# after saying why.
make_prefix() {
  local dir=$1 attempt
  for attempt in 1 2; do
    make_prefix_once "$dir" && return 0
    echo "the Wine prefix of $dir failed (attempt $attempt); the end of wineboot's output:"
    tail -n 20 "$dir/wineboot.log" 2>/dev/null || true
    timeout 20 "$WINE_SERVER" -k >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
  done
  return 1
}

# Every slot's prefix at once: the wineboots take most of their time waiting.
make_prefixes() {
  local i pids="" failed=0
  for i in $(seq 1 "$slots"); do
    (
      source "$run/slots/$i.env"
      make_prefix "$run/s$i"
    ) &
    pids="$pids $!"
  done
  for pid in $pids; do wait "$pid" || failed=1; done
  return $failed
}

# Wine starts its desktop process (explorer.exe) for the first program that
# makes a window, and that process keeps the program's standard error open
# until no Windows program is left in the session. Under ctest -j the test
# whose program started it would wait on its output pipe, long after its
# program ended, until its time-out. So a windowless keeper (cmd.exe reading
# a pipe that a holder of ours keeps open) runs for the whole session, and the
# desktop is started here, by a program whose output goes to a file.
start_desktop() {
  local dir=$1
  mkfifo "$dir/keeper.in"
  "$WINE64" cmd.exe /c "set /p _=" <"$dir/keeper.in" >"$dir/keeper.log" 2>&1 &
  sleep 2147483647 >"$dir/keeper.in" &
  holder_pids="$holder_pids $!"
  timeout 60 "$WINE64" rundll32.exe user32.dll,GetDesktopWindow >"$dir/desktop.log" 2>&1 ||
    echo "the Wine desktop did not start; the first test with a window starts it" >&2
}

# Each slot is a whole session: its own display, prefix, wineserver and
# desktop. Nothing a test does there (the focus and the foreground, the
# mouse, named objects, processes found by name) reaches a test in another
# slot. CTest hands each test one slot (the resource "sessions", see
# tools/wine/slot.sh), so no two tests ever share one.
mkdir -p "$run/slots"
for i in $(seq 1 "$slots"); do
  mkdir -p "$run/s$i"
  export_wine_env "$run/s$i"
  # Xvfb is started in this shell (not in a subshell) so its pid is ours.
  start_own_xvfb "$run/s$i"
  xvfb_pids="$xvfb_pids $XVFB_PID"
  printf 'export WINEPREFIX=%q DISPLAY=%q XDG_CACHE_HOME=%q\n' "$WINEPREFIX" "$DISPLAY" "$XDG_CACHE_HOME" \
    >"$run/slots/$i.env"
done
step "wine prefix" make_prefixes
# In this shell, not in a step: the keepers' holders must stay ours.
for i in $(seq 1 "$slots"); do
  source "$run/slots/$i.env"
  start_desktop "$run/s$i"
done
{
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"sessions": ['
  for i in $(seq 1 "$slots"); do
    [ "$i" = 1 ] || printf ', '
    printf '{"id": "%s", "slots": 1}' "$i"
  done
  printf ']}]}\n'
} >"$run/slots.json"
# Outside CTest, the command and what it starts use the first slot.
source "$run/slots/1.env"
export VELLOMO_WINE_SESSION=1 VELLOMO_WINE_SLOTS_DIR="$run/slots"
# CTest is told the slots, so that it runs each test in one of its own.
if [ "$(basename "${1:-}")" = ctest ]; then
  set -- "$@" --resource-spec-file "$run/slots.json"
fi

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
