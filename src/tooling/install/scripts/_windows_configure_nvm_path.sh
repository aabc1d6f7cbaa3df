_windows_configure_nvm_path() {
  local _cv_home_win _cv_link_win _cv_npm_win=""
  _windows_resolve_nvm || return 1
  if [ -z "${NVM_SYMLINK:-}" ]; then
    _windows_read_nvm_symlink_from_settings || true
  fi
  if [ -z "${NVM_SYMLINK:-}" ]; then
    NVM_SYMLINK="/c/Program Files/nodejs"
  fi
  _cv_home_win="$(cygpath -w "${NVM_HOME:-}" 2>/dev/null || true)"
  _cv_link_win="$(cygpath -w "$NVM_SYMLINK" 2>/dev/null || true)"
  if [ -n "${APPDATA:-}" ]; then
    _cv_npm_win="$(cygpath -w "$APPDATA/npm" 2>/dev/null || true)"
  fi
  _windows_set_user_env NVM_HOME "$_cv_home_win"
  _windows_set_user_env NVM_SYMLINK "$_cv_link_win"
  _windows_prepend_user_path "$_cv_home_win"
  _windows_prepend_user_path "$_cv_link_win"
  if [ -n "$_cv_npm_win" ]; then
    _windows_prepend_user_path "$_cv_npm_win"
  fi
  export NVM_HOME NVM_SYMLINK
  PATH="${NVM_HOME:+$NVM_HOME:}$NVM_SYMLINK:${APPDATA:+$APPDATA/npm:}$PATH"
  export PATH
}
