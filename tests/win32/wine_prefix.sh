# Sourced by the Wine runners: a fresh Wine prefix that reports Windows 10.
wine="${CORVANE_WINE:-/usr/lib/wine/wine64}"
wineserver="${CORVANE_WINESERVER:-/usr/lib/wine/wineserver}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

new_wine_prefix() { # folder
  export WINEPREFIX="$1"
  rm -rf "$WINEPREFIX"
  "$wine" wineboot -i >/dev/null 2>&1
  "$wine" winecfg -v win10 >/dev/null 2>&1
  "$wineserver" -w
  local version
  version="$("$wine" cmd /c ver 2>/dev/null | tr -d '\r')"
  if [[ "$version" != *"Windows 10."* ]]; then
    echo "the Wine prefix reports '$version', not Windows 10" >&2
    return 1
  fi
}
