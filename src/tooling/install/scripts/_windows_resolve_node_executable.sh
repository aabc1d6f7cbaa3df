_windows_resolve_node_executable() {
  local _cv_version="${1:-}" _cv_candidate _cv_pf _cv_found
  local -a _cv_candidates=()
  _windows_resolve_nvm >/dev/null || return 1
  _cv_version="${_cv_version#v}"
  if [ -n "$_cv_version" ] && [ -n "${NVM_HOME:-}" ]; then
    _cv_candidates+=("$NVM_HOME/v$_cv_version/node.exe" "$NVM_HOME/$_cv_version/node.exe")
  fi
  if [ -n "${NVM_SYMLINK:-}" ]; then
    _cv_candidates+=("$NVM_SYMLINK/node.exe")
  fi
  _cv_candidates+=("/c/Program Files/nodejs/node.exe")
  if [ -n "${ProgramFiles:-}" ]; then
    _cv_pf="${ProgramFiles//\\//}"
    if [[ "$_cv_pf" =~ ^([A-Za-z]):(.*)$ ]]; then
      _cv_pf="/${BASH_REMATCH[1],,}${BASH_REMATCH[2]}"
    fi
    _cv_candidates+=("$_cv_pf/nodejs/node.exe")
  fi
  for _cv_candidate in "${_cv_candidates[@]}"; do
    if [ -f "$_cv_candidate" ]; then
      printf '%s' "$_cv_candidate"
      return 0
    fi
  done
  _cv_found="$(command -v node.exe 2>/dev/null || true)"
  if [ -n "$_cv_found" ]; then
    printf '%s' "$_cv_found"
    return 0
  fi
  return 1
}
