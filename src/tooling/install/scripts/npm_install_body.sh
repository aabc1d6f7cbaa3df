_windows_read_nvm_symlink_from_settings || true
if ! _windows_activate_node_version 22.14.0; then
  echo "Node.js 22.14.0 konnte nicht aktiviert werden"
  exit 127
fi
if ! _windows_verify_node_tooling 22.14.0; then
  echo "npm nicht im PATH"
  exit 127
fi
if ! cv_npm_executable="$(_windows_resolve_npm_executable 22.14.0)"; then
  echo "npm nicht im PATH"
  exit 127
fi
MSYS2_ARG_CONV_EXCL="*" "$cv_npm_executable" install -g "$cv_npm_package"
