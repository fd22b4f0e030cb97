# Wine settings shared by the session and the demo (sourced).

WINE64=${WINE64:-/usr/lib/wine/wine64}
WINE_SERVER=${WINE_SERVER:-/usr/lib/wine/wineserver64}
[ -x "$WINE_SERVER" ] || WINE_SERVER=$(command -v wineserver)

# export_wine_env RUN_DIR: a private 64-bit prefix under RUN_DIR.
export_wine_env() {
  export WINEARCH=win64
  export WINEPREFIX="$1/prefix"
  export WINEDEBUG=-all
  # No Mono or Gecko here; the menu builder only writes desktop files.
  export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
  export XDG_CACHE_HOME="$1/cache"
  export TZ=UTC
  export WINE64 WINE_SERVER
}

# wine_prefix_settings RUN_DIR: what a test prefix needs after wineboot.
wine_prefix_settings() {
  local reg="$1/settings.reg"
  # Crash dialogs would hang a run; without a window manager managed windows
  # take seconds to destroy; CJK text needs a font that exists here.
  cat >"$reg.utf8" <<'REG'
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="N"

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"微软雅黑"="WenQuanYi Micro Hei"
"Microsoft YaHei"="WenQuanYi Micro Hei"
"宋体"="WenQuanYi Micro Hei"
"SimSun"="WenQuanYi Micro Hei"
"Arial"="Tahoma"
REG
  { printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE "$reg.utf8"; } >"$reg"
  timeout 60 "$WINE64" regedit /S "$(winepath_of "$reg")" >/dev/null 2>&1 || return $?
  # Wine does not read /usr/share/wine/fonts; Tahoma and friends live there.
  if [ -d /usr/share/wine/fonts ]; then
    cp -n /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
  fi
}

# winepath_of UNIX_PATH: the same file as Wine's Z: drive sees it.
winepath_of() {
  echo "Z:$1" | tr '/' '\\'
}

# start_own_xvfb RUN_DIR: starts a virtual X server of this run's own and sets
# XVFB_PID and DISPLAY. The server picks its display itself (-displayfd: it
# takes the first number whose lock it wins and writes it back), so two runs
# started at the same moment never share one (a number whose socket another
# server holds is skipped; no lock file is written this way). Fails with a message when no
# server of ours is up within 10 s.
start_own_xvfb() {
  local run=$1 n="" i
  : >"$run/xvfb.display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
    3>"$run/xvfb.display" >"$run/xvfb.log" 2>&1 &
  XVFB_PID=$!
  for i in $(seq 1 100); do
    n=$(head -n 1 "$run/xvfb.display" 2>/dev/null || true)
    case "$n" in '' | *[!0-9]*) n="" ;; *) break ;; esac
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  # Only our server writes to our descriptor, and only once it listens there.
  if [ -n "$n" ] && kill -0 "$XVFB_PID" 2>/dev/null; then
    for i in $(seq 1 100); do
      if [ -S "/tmp/.X11-unix/X$n" ]; then
        DISPLAY=":$n"
        export DISPLAY
        return 0
      fi
      sleep 0.1
    done
  fi
  echo "no X server of this run's own started (see $run/xvfb.log):" >&2
  sed 's/^/  /' "$run/xvfb.log" >&2 2>/dev/null || true
  kill "$XVFB_PID" 2>/dev/null || true
  XVFB_PID=""
  return 1
}
