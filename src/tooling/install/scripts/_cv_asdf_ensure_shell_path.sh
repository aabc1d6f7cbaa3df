_cv_asdf_ensure_shell_path() {
  local _cv_shell_path="${SHELL:-}" _cv_shell_name _cv_user="" _cv_block _cv_kind _cv_file
  local -a _cv_files=()
  if [ -z "$_cv_shell_path" ] && command -v getent >/dev/null 2>&1; then
    _cv_user="$(id -un 2>/dev/null || true)"
    _cv_shell_path="$(getent passwd "$_cv_user" 2>/dev/null | head -n 1 | awk -F: '{ print $NF }')"
  fi
  if [ -z "$_cv_shell_path" ] && [ -r /etc/passwd ]; then
    [ -n "$_cv_user" ] || _cv_user="$(id -un 2>/dev/null || true)"
    _cv_shell_path="$(awk -F: -v user="$_cv_user" '$1 == user { print $NF; exit }' /etc/passwd 2>/dev/null)"
  fi
  if [ -n "$_cv_shell_path" ]; then
    _cv_shell_name="${_cv_shell_path##*/}"
  else
    _cv_shell_name="bash"
  fi
  _cv_shell_name="${_cv_shell_name%.exe}"
  _cv_shell_name="${_cv_shell_name%.EXE}"
  _cv_shell_name="$(printf '%s' "$_cv_shell_name" | tr '[:upper:]' '[:lower:]')"
  _cv_shell_name="${_cv_shell_name%.exe}"
  case "$_cv_shell_name" in
    zsh)
      echo "Standard-Shell: zsh — trage asdf shims in ~/.zshrc ein"
      _cv_kind=posix
      _cv_files=("$HOME/.zshrc")
      ;;
    fish)
      echo "Standard-Shell: fish — trage asdf shims in config.fish ein"
      _cv_kind=fish
      _cv_files=("$HOME/.config/fish/config.fish")
      ;;
    pwsh|powershell)
      echo "Standard-Shell: PowerShell — trage asdf shims in profile.ps1 ein"
      _cv_kind=powershell
      _cv_files=("$HOME/.config/powershell/profile.ps1")
      ;;
    bash)
      echo "Standard-Shell: bash — trage asdf shims in ~/.bash_profile und ~/.bashrc ein"
      _cv_kind=posix
      _cv_files=("$HOME/.bash_profile" "$HOME/.bashrc")
      ;;
    *)
      echo "Standard-Shell: ${_cv_shell_name:-posix} — trage asdf shims in ~/.profile ein"
      _cv_kind=posix
      _cv_files=("$HOME/.profile")
      ;;
  esac
  _cv_block="$(mktemp)" || return 1
  case "$_cv_kind" in
    posix)
      cat > "$_cv_block" <<'CV_ASDF_POSIX'
# asdf shims (Application Corvane)
export PATH="${ASDF_DATA_DIR:-$HOME/.asdf}/shims:$PATH"
CV_ASDF_POSIX
      ;;
    fish)
      cat > "$_cv_block" <<'CV_ASDF_FISH'
# asdf shims (Application Corvane)
if test -z "$ASDF_DATA_DIR"
    set _asdf_shims "$HOME/.asdf/shims"
else
    set _asdf_shims "$ASDF_DATA_DIR/shims"
end
if not contains $_asdf_shims $PATH
    set -gx --prepend PATH $_asdf_shims
end
set --erase _asdf_shims
CV_ASDF_FISH
      ;;
    powershell)
      cat > "$_cv_block" <<'CV_ASDF_PWSH'
# asdf shims (Application Corvane)
if ($env:ASDF_DATA_DIR) { $asdfShims = Join-Path $env:ASDF_DATA_DIR 'shims' } elseif ($env:HOME) { $asdfShims = Join-Path $env:HOME '.asdf/shims' } else { $asdfShims = Join-Path $env:USERPROFILE '.asdf\shims' }
$env:PATH = $asdfShims + [IO.Path]::PathSeparator + $env:PATH
CV_ASDF_PWSH
      ;;
  esac
  for _cv_file in "${_cv_files[@]}"; do
    mkdir -p "$(dirname "$_cv_file")"
    [ -e "$_cv_file" ] || : > "$_cv_file"
    if grep -qF -e '# asdf shims (Application Corvane)' -e '.asdf}/shims' -e '.asdf/shims' -e '$ASDF_DATA_DIR/shims' "$_cv_file" 2>/dev/null; then
      echo "asdf shims PATH bereits in $_cv_file"
    else
      { printf '\n'; cat "$_cv_block"; printf '\n'; } >> "$_cv_file"
      echo "asdf shims PATH in $_cv_file eingetragen"
    fi
  done
  rm -f "$_cv_block"
  return 0
}
