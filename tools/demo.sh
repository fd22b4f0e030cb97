#!/usr/bin/env bash
# Runs the launcher as a user would see it: builds the program folder, lays
# out a copy of it, starts loopback demo services (update: none; channel
# configuration; health check; HTTP-DNS), the demo launcher page and a demo
# game core, and starts Vellomo.exe under Wine on your X display (or a
# virtual one when there is none). It saves a screenshot of the window and
# prints its path, then runs until the launcher ends (tray menu, Exit), until
# Ctrl-C or for at most N seconds (--seconds N), and ends everything it
# started. The copy is deleted at the end; its logs are kept in --logs DIR
# (default <build>/demo-logs, replaced by each run).
#
#   tools/demo.sh [--seconds N] [--screenshot FILE.png] [--logs DIR] [--no-build]
#
# --no-build uses the program folder and the demo game core as they are in
# the build folder. VELLOMO_BUILD_DIR overrides the build folder (default
# build/x86_64). For the demo's check: VELLOMO_DEMO_PRESS=ID[,ID...] makes
# the first page press its button ID once, two seconds after it has loaded,
# and each next page (a restarted launcher's) the next ID.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$repo/tools/lib/steps.sh"
source "$repo/tools/wine/env.sh"

seconds=0
screenshot=""
logs=""
build_it=1
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --screenshot) screenshot=$2; shift 2 ;;
    --logs) logs=$2; shift 2 ;;
    --no-build) build_it=0; shift ;;
    *) echo "demo.sh: unknown argument $1 (see the head of this script)" >&2; exit 2 ;;
  esac
done
build=${VELLOMO_BUILD_DIR:-$repo/build/x86_64}
[ -n "$screenshot" ] || screenshot="$build/demo-screenshot.png"
case "$screenshot" in /*) ;; *) screenshot="$PWD/$screenshot" ;; esac
[ -n "$logs" ] || logs="$build/demo-logs"
case "$logs" in /*) ;; *) logs="$PWD/$logs" ;; esac
case "$seconds" in ''|*[!0-9]*) echo "demo.sh: --seconds takes a whole number" >&2; exit 2 ;; esac

if [ "$build_it" = 1 ]; then
  deps=$(bash "$repo/tools/setup.sh" --target x86_64 | tail -n 1)
  configure() {
    cmake -S "$repo" -B "$build" -G "Unix Makefiles" \
      -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchain-x86_64-w64-mingw32.cmake" \
      -DVELLOMO_DEPS="$deps" >/dev/null
  }
  step "configure" configure
  step "build" cmake --build "$build" -j"$(jobs_for_machine)" --target program_folder fake_vorlund
fi
for need in "$build/program/Vellomo.exe" "$build/program/bin/crashreport/Mervane.exe" \
  "$build/tests/launcher/bin/Vorlund.dll"; do
  [ -f "$need" ] || { echo "demo.sh: no $need; build first (without --no-build)" >&2; exit 1; }
done

run=$(mktemp -d "${TMPDIR:-/tmp}/vellomo-demo.XXXXXX")
pids=()
xvfb_pid=""
cleanup() {
  set +e
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    timeout 20 "$WINE_SERVER" -k >/dev/null 2>&1
  fi
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  keep_logs
  rm -rf "$run"
}

# The run's logs outlive its folder: the demo's own, the launcher's
# bin\logs\ and the engine's debug.log, the settings it ran with and the
# crash dumps' names.
keep_logs() {
  rm -rf "$logs"
  mkdir -p "$logs"
  cp "$run"/*.log "$run"/*.out "$run"/*.txt "$logs/" 2>/dev/null
  if [ -d "$run/program/bin" ]; then
    cp -r "$run/program/bin/logs" "$logs/launcher-logs" 2>/dev/null
    cp "$run/program/debug.log" "$logs/engine-debug.log" 2>/dev/null
    cp "$run/program/bin/config/config.ini" "$logs/config.ini" 2>/dev/null
    ls -l "$run/program/bin/crashreport/dumps" >"$logs/dumps.txt" 2>/dev/null
  fi
  echo "logs: $logs" >&2
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The program folder as it ships, with the demo's settings and game core.
folder="$run/program"
layout_folder() {
  cp -r "$build/program" "$folder"
  cp "$build/tests/launcher/bin/Vorlund.dll" "$folder/bin/Vorlund.dll"
  # The crash reporter's product name (read from bin\config.ini).
  printf '[APP]\r\nProduct=Vellomo\r\n' >"$folder/bin/config.ini"
}
step "program folder" layout_folder

# Loopback services and the page, each in the background.
python3 "$repo/tools/fake_services.py" --services-ini "$folder/bin/config/services.ini" \
  --ready-file "$run/services.json" >"$run/services.log" 2>&1 &
pids+=($!)
press=()
[ -z "${VELLOMO_DEMO_PRESS:-}" ] || press=(--press "$VELLOMO_DEMO_PRESS")
python3 "$repo/tools/demo_page_server.py" "${press[@]}" --ready-file "$run/page.json" >"$run/page.log" 2>&1 &
pids+=($!)
wait_services() {
  local i
  for i in $(seq 1 300); do
    [ -s "$run/services.json" ] && [ -s "$run/page.json" ] && [ -s "$folder/bin/config/services.ini" ] && return 0
    sleep 0.1
  done
  echo "the demo services did not start; see $run/services.log and $run/page.log"
  return 1
}
step "demo services" wait_services
page_url=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["url"])' "$run/page.json")
printf '[app]\r\nmain_url=%s\r\nchannel=demo\r\ndescription=Vellomo\r\nProcessName=Vellomo\r\n' "$page_url" \
  >"$folder/bin/config/config.ini"
echo "demo page: $page_url" >&2

# The display: the user's when it answers, otherwise a virtual one.
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  echo "display: $DISPLAY" >&2
else
  start_own_xvfb "$run" || { echo "demo.sh: no X display could be started" >&2; exit 1; }
  xvfb_pid=$XVFB_PID
  echo "display: $DISPLAY (virtual; look at it with: import -display $DISPLAY -window root look.png)" >&2
fi

export_wine_env "$run"
make_prefix() {
  timeout 120 "$WINE64" wineboot -i >"$run/wineboot.log" 2>&1
  timeout 60 "$WINE_SERVER" -w
  "$WINE_SERVER" -p
  wine_prefix_settings "$run"
}
step "wine prefix" make_prefix
echo "wine prefix: $WINEPREFIX" >&2

# Wine's desktop process, which draws the tray, is started by the first
# program that opens a window, as its own child, and ends a few seconds
# after the last such program. Started by the launcher, it would be ended
# with the launcher's other children at the crash the demo shows, and the
# restarted launcher would have no tray icon. So it is started here, before
# the launcher, and a windowless keeper (cmd.exe reading a pipe that this
# shell holds open) keeps it for the whole demo.
start_desktop() {
  mkfifo "$run/keeper.in"
  "$WINE64" cmd.exe /c "set /p _=" <"$run/keeper.in" >"$run/keeper.log" 2>&1 &
  keeper_pid=$!
  exec 9>"$run/keeper.in"
  timeout 60 "$WINE64" rundll32.exe user32.dll,GetDesktopWindow >"$run/desktop.log" 2>&1 ||
    echo "demo.sh: Wine's desktop did not start; the launcher starts it (its tray may not outlive a crash)" >&2
}
# In this shell, not in a step: the keeper's pipe must stay open.
start_desktop
pids+=("$keeper_pid")

export VORLUND_JOURNAL
VORLUND_JOURNAL=$(winepath_of "$run/vorlund.txt")
(cd "$folder" && exec "$WINE64" "$folder/Vellomo.exe" 9>&-) >"$run/vellomo.out" 2>&1 &
pids+=($!)

# launcher_running: a launcher of this demo runs, or its crash reporter does
# (which starts the launcher again after a crash). The engine's
# sub-processes (--type=) do not count.
launcher_running() {
  local line
  while IFS= read -r line; do
    case "$line" in
      *--type=*) ;;
      *Vellomo.exe* | *Mervane.exe*) return 0 ;;
    esac
  done < <(pgrep -af 'Vellomo\.exe|Mervane\.exe' 2>/dev/null | grep -F "$(basename "$run")")
  return 1
}

# The window: found by its title, shot once the page has had time to draw.
wait_window() {
  local i
  for i in $(seq 1 600); do
    if xwininfo -name "Vellomo" >"$run/window.txt" 2>/dev/null; then
      return 0
    fi
    sleep 0.1
  done
  echo "the launcher window did not appear in 60 s"
  return 1
}
step "launcher window" wait_window
# Shot once the page has loaded (the game core's event 4) and drawn.
for i in $(seq 1 600); do
  grep -q '^event 4 ' "$run/vorlund.txt" 2>/dev/null && break
  sleep 0.1
done
sleep 2
xwininfo -name "Vellomo" >"$run/window.txt" 2>/dev/null || true
window_id=$(awk '/Window id:/ {print $4; exit}' "$run/window.txt")
echo "window up: $(grep -E 'Width|Height' "$run/window.txt" | tr -s ' ' | tr '\n' ' ')" >&2
mkdir -p "$(dirname "$screenshot")"
if import -display "$DISPLAY" -window "$window_id" "$screenshot" 2>"$run/import.log"; then
  echo "screenshot: $screenshot"
else
  echo "demo.sh: the screenshot failed: $(cat "$run/import.log")" >&2
fi
echo "game core journal so far:" >&2
sed 's/^/  /' "$run/vorlund.txt" >&2 || true

if [ "$seconds" -gt 0 ]; then
  echo "running for at most $seconds s (or until the launcher ends)" >&2
else
  echo "running until the launcher ends (tray menu, Exit) or Ctrl-C" >&2
fi
end=$(($(date +%s) + seconds))
while launcher_running; do
  if [ "$seconds" -gt 0 ] && [ "$(date +%s)" -ge "$end" ]; then
    echo "$seconds s are up" >&2
    exit 0
  fi
  sleep 1
done
# When, and what else of the session still ran: a restart that is under
# way shows here.
echo "the launcher has ended ($(date +%H:%M:%S.%3N)); the session's other programs:" >&2
pgrep -af . 2>/dev/null | grep -F "$(basename "$run")" | grep -v -- '--type=' | sed 's/^/  /' >&2 || true
