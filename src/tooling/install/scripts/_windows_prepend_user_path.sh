_windows_prepend_user_path() {
  # The folder reaches PowerShell as a variable, never as part of the command text.
  [ -n "${1:-}" ] || return 0
  CV_USER_PATH_ENTRY="$1" powershell.exe -NoProfile -Command '$entry = $env:CV_USER_PATH_ENTRY; $current = [Environment]::GetEnvironmentVariable("Path", "User"); if ($null -eq $current) { $current = "" }; $pattern = "*" + [Management.Automation.WildcardPattern]::Escape($entry) + "*"; if (-not ($current -like $pattern)) { [Environment]::SetEnvironmentVariable("Path", ($entry + ";" + $current), "User") }'
}
