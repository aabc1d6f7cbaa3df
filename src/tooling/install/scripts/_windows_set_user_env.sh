_windows_set_user_env() {
  # Name and value reach PowerShell as variables, never as part of the command text.
  if [ -z "${1:-}" ] || [ -z "${2:-}" ]; then
    return 0
  fi
  CV_USER_ENV_NAME="$1" CV_USER_ENV_VALUE="$2" powershell.exe -NoProfile -Command '[Environment]::SetEnvironmentVariable($env:CV_USER_ENV_NAME, $env:CV_USER_ENV_VALUE, "User")'
}
