_windows_read_nvm_symlink_from_settings() {
  local _cv_line _cv_value
  if [ -z "${NVM_HOME:-}" ] || [ ! -f "$NVM_HOME/settings.txt" ]; then
    return 1
  fi
  _cv_line="$(grep -i -m 1 '^path:' "$NVM_HOME/settings.txt" 2>/dev/null || true)"
  [ -n "$_cv_line" ] || return 1
  _cv_value="${_cv_line#*:}"
  _cv_value="${_cv_value//$'\r'/}"
  # Only the blanks around the value go: the default folder itself holds one ("Program Files").
  _cv_value="${_cv_value#"${_cv_value%%[![:blank:]]*}"}"
  _cv_value="${_cv_value%"${_cv_value##*[![:blank:]]}"}"
  [ -n "$_cv_value" ] || return 1
  NVM_SYMLINK="$(cygpath -u "$_cv_value" 2>/dev/null || true)"
  [ -n "$NVM_SYMLINK" ] || return 1
  export NVM_SYMLINK
  PATH="$NVM_SYMLINK:$PATH"
  export PATH
  return 0
}
