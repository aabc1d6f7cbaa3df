_windows_verify_node_tooling() {
  local _cv_node _cv_npm
  if ! _cv_node="$(_windows_resolve_node_executable "${1:-}")"; then
    echo "node nicht gefunden nach nvm use"
    return 127
  fi
  if ! _cv_npm="$(_windows_resolve_npm_executable "${1:-}")"; then
    echo "npm nicht gefunden nach nvm use"
    return 127
  fi
  MSYS2_ARG_CONV_EXCL="*" "$_cv_node" --version
  MSYS2_ARG_CONV_EXCL="*" "$_cv_npm" --version
}
