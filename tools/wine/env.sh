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
  timeout 60 "$WINE64" regedit /S "$(winepath_of "$reg")" >/dev/null 2>&1
  # Wine does not read /usr/share/wine/fonts; Tahoma and friends live there.
  if [ -d /usr/share/wine/fonts ]; then
    cp -n /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
  fi
}

# winepath_of UNIX_PATH: the same file as Wine's Z: drive sees it.
winepath_of() {
  echo "Z:$1" | tr '/' '\\'
}
