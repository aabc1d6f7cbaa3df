_cv_cli_ensure_shell_path() {
  local marker="# cv CLI (Application Corvane)"
  local legacy_marker="# added by Application Corvane local client"
  local shell_path="${SHELL:-}"
  local user_name=""
  if [ -z "$shell_path" ] && command -v getent >/dev/null 2>&1; then
    user_name="$(id -un 2>/dev/null || true)"
    shell_path="$(getent passwd "$user_name" 2>/dev/null | awk -F: '{print $NF}' | head -n 1)"
  fi
  if [ -z "$shell_path" ] && [ -r /etc/passwd ]; then
    user_name="${user_name:-$(id -un 2>/dev/null || true)}"
    shell_path="$(awk -F: -v u="$user_name" '$1 == u {print $NF}' /etc/passwd | head -n 1)"
  fi
  local shell_name="bash"
  if [ -n "$shell_path" ]; then
    shell_name="$(basename "$shell_path")"
    shell_name="${shell_name%.exe}"
    shell_name="$(printf '%s' "$shell_name" | tr '[:upper:]' '[:lower:]')"
  fi

  local is_windows=0
  case "$(uname -s 2>/dev/null)" in
    MINGW* | MSYS* | CYGWIN*) is_windows=1 ;;
  esac

  local cv_dir posix_dir windows_dir
  if [ "$is_windows" = 1 ]; then
    cv_dir="${LOCALAPPDATA:-$HOME/AppData/Local}/cv-cli"
    posix_dir="$cv_dir"
    windows_dir="$cv_dir"
    if command -v cygpath >/dev/null 2>&1; then
      posix_dir="$(cygpath -u "$cv_dir")"
      windows_dir="$(cygpath -w "$cv_dir")"
    fi
  else
    posix_dir='$HOME/.local/bin'
    windows_dir=""
  fi

  local block_file
  block_file="$(mktemp)"
  # The block file must not outlive the function, whichever way it returns.
  trap 'rm -f "$block_file"' RETURN

  _cv_cli_file_is_configured() {
    [ -f "$1" ] || return 1
    grep -qF -e "$marker" -e "$legacy_marker" "$1" && return 0
    if [ "$is_windows" = 1 ]; then
      grep -qF -e "/cv-cli" -e "\\cv-cli" "$1"
    else
      grep -qF -e ".local/bin" "$1"
    fi
  }

  _cv_cli_add_block() {
    local file="$1"
    mkdir -p "$(dirname "$file")"
    [ -f "$file" ] || : >"$file"
    if _cv_cli_file_is_configured "$file"; then
      echo "cv CLI PATH bereits in $file"
      return 0
    fi
    {
      printf '\n'
      cat "$block_file"
      printf '\n'
    } >>"$file"
    echo "cv CLI PATH in $file eingetragen"
  }

  case "$shell_name" in
    zsh)
      echo "Standard-Shell: zsh — trage cv CLI in ~/.zshrc ein"
      printf '%s\nexport PATH="%s:$PATH"\n' "$marker" "$posix_dir" >"$block_file"
      _cv_cli_add_block "$HOME/.zshrc"
      ;;
    fish)
      echo "Standard-Shell: fish — trage cv CLI in config.fish ein"
      printf '%s\nif not contains "%s" $PATH\n    set -gx --prepend PATH "%s"\nend\n' \
        "$marker" "$posix_dir" "$posix_dir" >"$block_file"
      _cv_cli_add_block "$HOME/.config/fish/config.fish"
      ;;
    pwsh | powershell)
      echo "Standard-Shell: PowerShell — trage cv CLI in profile.ps1 ein"
      if [ "$is_windows" = 1 ]; then
        printf "%s\n\$cvCliDir = '%s'\n" "$marker" "${windows_dir//\'/\'\'}" >"$block_file"
      else
        printf "%s\n\$cvCliDir = Join-Path \$HOME '.local/bin'\n" "$marker" >"$block_file"
      fi
      printf '%s\n' '$env:PATH = "$cvCliDir$([IO.Path]::PathSeparator)$env:PATH"' >>"$block_file"
      _cv_cli_add_block "$HOME/.config/powershell/profile.ps1"
      ;;
    bash)
      echo "Standard-Shell: bash — trage cv CLI in ~/.bash_profile und ~/.bashrc ein"
      printf '%s\nexport PATH="%s:$PATH"\n' "$marker" "$posix_dir" >"$block_file"
      _cv_cli_add_block "$HOME/.bash_profile"
      _cv_cli_add_block "$HOME/.bashrc"
      ;;
    *)
      echo "Standard-Shell: ${shell_name:-posix} — trage cv CLI in ~/.profile ein"
      printf '%s\nexport PATH="%s:$PATH"\n' "$marker" "$posix_dir" >"$block_file"
      _cv_cli_add_block "$HOME/.profile"
      ;;
  esac
}
