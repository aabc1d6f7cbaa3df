_windows_resolve_dart() {
  local _cv_dir _cv_found
  if command -v dart >/dev/null 2>&1; then
    return 0
  fi
  for _cv_dir in "/c/Program Files/Dart/dart-sdk/bin" "/c/tools/dart-sdk/bin" "${USERPROFILE:+$USERPROFILE/fvm/default/bin}" "${HOME:+$HOME/fvm/default/bin}" "${LOCALAPPDATA:+$LOCALAPPDATA/Microsoft/WinGet/Links}"; do
    [ -n "$_cv_dir" ] || continue
    if [ -f "$_cv_dir/dart.exe" ] || [ -f "$_cv_dir/dart" ] || [ -f "$_cv_dir/dart.bat" ]; then
      PATH="$_cv_dir:$PATH"
      export PATH
      return 0
    fi
  done
  if [ -n "${LOCALAPPDATA:-}" ] && [ -d "$LOCALAPPDATA/Microsoft/WinGet/Packages" ]; then
    _cv_found="$(find "$LOCALAPPDATA/Microsoft/WinGet/Packages" -type d -path '*/dart-sdk/bin' 2>/dev/null | head -n 1)"
    if [ -n "$_cv_found" ]; then
      PATH="$_cv_found:$PATH"
      export PATH
      return 0
    fi
  fi
  echo "Dart SDK nicht im PATH gefunden. Bitte Terminal neu starten oder Dart manuell installieren."
  return 1
}
