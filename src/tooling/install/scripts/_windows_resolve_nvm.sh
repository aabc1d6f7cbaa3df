_windows_resolve_nvm() {
  local _cv_dir
  _windows_refresh_path
  NVM_CMD=""
  if [ -n "${NVM_HOME:-}" ] && [ -f "${NVM_HOME}/nvm.exe" ]; then
    NVM_CMD="${NVM_HOME}/nvm.exe"
  else
    for _cv_dir in "${APPDATA:+$APPDATA/nvm}" "${LOCALAPPDATA:+$LOCALAPPDATA/nvm}" "/c/Program Files/nvm"; do
      if [ -n "$_cv_dir" ] && [ -f "$_cv_dir/nvm.exe" ]; then
        export NVM_HOME="$_cv_dir"
        PATH="$NVM_HOME:$PATH"
        NVM_CMD="$_cv_dir/nvm.exe"
        break
      fi
    done
  fi
  if [ -z "$NVM_CMD" ] && command -v nvm >/dev/null 2>&1; then
    NVM_CMD="nvm"
  fi
  if [ -z "$NVM_CMD" ]; then
    echo "nvm-windows nicht gefunden. Bitte Terminal neu starten oder NVM erneut installieren."
    return 1
  fi
  if [ -z "${NVM_SYMLINK:-}" ] && [ -d "/c/Program Files/nodejs" ]; then
    export NVM_SYMLINK="/c/Program Files/nodejs"
    PATH="$NVM_SYMLINK:$PATH"
  fi
  export PATH
  export NVM_CMD
}
