_windows_refresh_path() {
  local _cv_dir _cv_pf _cv_pf86 _cv_nvm_home _cv_nvm_link _cv_scoop
  PATH="/c/Program Files/Dart/dart-sdk/bin:/c/tools/dart-sdk/bin:/c/Program Files/nodejs:/c/Program Files/nvm:/c/Program Files (x86)/nodejs:/c/Program Files/Git/cmd:/c/Program Files/Git/bin:/c/Program Files/Git/usr/bin:$PATH"
  if [ -n "${USERPROFILE:-}" ] && [ -d "$USERPROFILE/fvm/default/bin" ]; then
    PATH="$USERPROFILE/fvm/default/bin:$PATH"
  elif [ -n "${HOME:-}" ] && [ -d "$HOME/fvm/default/bin" ]; then
    PATH="$HOME/fvm/default/bin:$PATH"
  fi
  if [ -n "${ProgramFiles:-}" ]; then
    _cv_pf="${ProgramFiles//\\//}"
    if [[ "$_cv_pf" =~ ^([A-Za-z]):(.*)$ ]]; then
      _cv_pf="/${BASH_REMATCH[1],,}${BASH_REMATCH[2]}"
    fi
    PATH="$_cv_pf/nodejs:$_cv_pf/nvm:$PATH"
  fi
  _cv_pf86="$(printenv 'ProgramFiles(x86)' 2>/dev/null || true)"
  if [ -n "$_cv_pf86" ]; then
    _cv_pf86="${_cv_pf86//\\//}"
    if [[ "$_cv_pf86" =~ ^([A-Za-z]):(.*)$ ]]; then
      _cv_pf86="/${BASH_REMATCH[1],,}${BASH_REMATCH[2]}"
    fi
    PATH="$_cv_pf86/nodejs:$PATH"
  fi
  _cv_nvm_home=""
  for _cv_dir in "${APPDATA:+$APPDATA/nvm}" "${LOCALAPPDATA:+$LOCALAPPDATA/nvm}" "${NVM_HOME:-}" "/c/Program Files/nvm"; do
    if [ -n "$_cv_dir" ] && [ -d "$_cv_dir" ]; then
      _cv_nvm_home="$_cv_dir"
      break
    fi
  done
  if [ -n "$_cv_nvm_home" ]; then
    export NVM_HOME="$_cv_nvm_home"
    PATH="$NVM_HOME:$PATH"
  fi
  _cv_nvm_link=""
  if [ -n "${NVM_SYMLINK:-}" ]; then
    _cv_nvm_link="$NVM_SYMLINK"
  elif [ -d "/c/Program Files/nodejs" ]; then
    _cv_nvm_link="/c/Program Files/nodejs"
  fi
  if [ -n "$_cv_nvm_link" ]; then
    export NVM_SYMLINK="$_cv_nvm_link"
    PATH="$NVM_SYMLINK:$PATH"
  fi
  if [ -n "${LOCALAPPDATA:-}" ]; then
    PATH="$LOCALAPPDATA/cv-cli:$LOCALAPPDATA/hvm:$LOCALAPPDATA/Microsoft/WinGet/Links:$LOCALAPPDATA/Pub/Cache/bin:$LOCALAPPDATA/nvm:$PATH"
  fi
  if [ -n "${APPDATA:-}" ]; then
    PATH="$APPDATA/npm:$APPDATA/nvm:$PATH"
  fi
  if [ -n "${ChocolateyInstall:-}" ] && [ -d "$ChocolateyInstall/bin" ]; then
    PATH="$ChocolateyInstall/bin:$PATH"
  elif [ -d "/c/ProgramData/chocolatey/bin" ]; then
    PATH="/c/ProgramData/chocolatey/bin:$PATH"
  fi
  for _cv_scoop in "${SCOOP:+$SCOOP/shims}" "${USERPROFILE:+$USERPROFILE/scoop/shims}" "${HOME:+$HOME/scoop/shims}"; do
    if [ -n "$_cv_scoop" ] && [ -d "$_cv_scoop" ]; then
      PATH="$_cv_scoop:$PATH"
      break
    fi
  done
  export PATH
}
