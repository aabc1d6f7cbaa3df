if [ -d "$cv_removal_dir" ]; then
  rm -rf "$cv_removal_dir"
  echo "$cv_removal_name Verzeichnis entfernt."
else
  echo "$cv_removal_name Verzeichnis nicht gefunden – überspringe."
fi
cv_removal_dir_win="$(cygpath -w "$cv_removal_dir" 2>/dev/null || true)"
if [ -n "$cv_removal_dir_win" ]; then
  # The folder reaches PowerShell as a variable, never as part of the command text.
  CV_REMOVED_PATH_ENTRY="$cv_removal_dir_win" powershell.exe -NoProfile -Command "\$p=[Environment]::GetEnvironmentVariable('Path','User'); if (\$p) { \$parts = @(\$p -split ';' | Where-Object { \$_ -and (\$_ -ne \$env:CV_REMOVED_PATH_ENTRY) }); [Environment]::SetEnvironmentVariable('Path', (\$parts -join ';'), 'User'); }"
fi
