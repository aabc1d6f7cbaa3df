_windows_resolve_npm_executable() {
  local _cv_version="${1:-}" _cv_candidate _cv_found
  local -a _cv_candidates=()
  _windows_resolve_nvm >/dev/null || return 1
  _cv_version="${_cv_version#v}"
  if [ -n "$_cv_version" ] && [ -n "${NVM_HOME:-}" ]; then
    _cv_candidates+=("$NVM_HOME/v$_cv_version/npm.cmd" "$NVM_HOME/$_cv_version/npm.cmd")
  fi
  if [ -n "${NVM_SYMLINK:-}" ]; then
    _cv_candidates+=("$NVM_SYMLINK/npm.cmd")
  fi
  _cv_candidates+=("/c/Program Files/nodejs/npm.cmd")
  if [ -n "${APPDATA:-}" ]; then
    _cv_candidates+=("$APPDATA/npm/npm.cmd")
  fi
  for _cv_candidate in "${_cv_candidates[@]}"; do
    if [ -f "$_cv_candidate" ]; then
      printf '%s' "$_cv_candidate"
      return 0
    fi
  done
  _cv_found="$(command -v npm.cmd 2>/dev/null || true)"
  if [ -n "$_cv_found" ]; then
    printf '%s' "$_cv_found"
    return 0
  fi
  return 1
}
