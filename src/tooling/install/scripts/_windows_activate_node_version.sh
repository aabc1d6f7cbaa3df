_windows_activate_node_version() {
  local _cv_version="${1:-}" _cv_dir
  _windows_resolve_nvm || return 1
  _cv_version="${_cv_version#v}"
  [ -n "$_cv_version" ] || return 1
  [ -n "${NVM_HOME:-}" ] || return 1
  for _cv_dir in "$NVM_HOME/v$_cv_version" "$NVM_HOME/$_cv_version"; do
    if [ -d "$_cv_dir" ] && [ -f "$_cv_dir/node.exe" ]; then
      PATH="$_cv_dir:$PATH"
      export PATH
      return 0
    fi
  done
  return 1
}
