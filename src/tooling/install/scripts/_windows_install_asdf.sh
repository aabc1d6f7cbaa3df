_windows_install_asdf() {
  set -e
  local _cv_bin="$HOME/.asdf/bin" _cv_shims="$HOME/.asdf/shims" _cv_resolved _cv_bin_win _cv_shims_win
  mkdir -p "$_cv_bin" "$_cv_shims"
  PATH="$_cv_bin:$_cv_shims:$PATH"
  export PATH
  if command -v asdf >/dev/null 2>&1; then
    echo "asdf ist bereits installiert."
    asdf --version || true
  elif command -v scoop >/dev/null 2>&1; then
    echo "Installiere asdf über Scoop..."
    scoop install asdf
  elif command -v go >/dev/null 2>&1; then
    echo "Installiere asdf über go install..."
    GOBIN="$_cv_bin" go install github.com/asdf-vm/asdf/cmd/asdf@v0.18.1
  else
    echo "asdf Binary nicht gefunden und weder Scoop noch Go sind verfügbar."
    echo "Die Shell-PATH-Konfiguration wird trotzdem geschrieben."
  fi
  if [ ! -x "$_cv_bin/asdf.exe" ] && [ ! -x "$_cv_bin/asdf" ]; then
    _cv_resolved="$(command -v asdf 2>/dev/null || true)"
    if [ -n "$_cv_resolved" ] && [ -f "$_cv_resolved" ]; then
      cp "$_cv_resolved" "$_cv_bin/${_cv_resolved##*/}" 2>/dev/null || true
    fi
  fi
  _cv_bin_win="$(cygpath -w "$_cv_bin" 2>/dev/null || true)"
  _cv_shims_win="$(cygpath -w "$_cv_shims" 2>/dev/null || true)"
  if [ -n "$_cv_bin_win" ]; then
    _windows_prepend_user_path "$_cv_bin_win"
  fi
  if [ -n "$_cv_shims_win" ]; then
    _windows_prepend_user_path "$_cv_shims_win"
  fi
  if command -v asdf >/dev/null 2>&1; then
    asdf --version
    return 0
  elif [ -x "$_cv_bin/asdf.exe" ]; then
    "$_cv_bin/asdf.exe" --version
    return 0
  elif [ -x "$_cv_bin/asdf" ]; then
    "$_cv_bin/asdf" --version
    return 0
  fi
  echo "asdf konnte nicht installiert werden. Bitte Go oder Scoop installieren und erneut versuchen."
  return 1
}
