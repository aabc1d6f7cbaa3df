_windows_install_cv_cli() {
  set -e
  local CV_CLI_DIR="$LOCALAPPDATA/cv-cli"
  mkdir -p "$CV_CLI_DIR"

  # The address reaches the script only through the environment, never as script text.
  local MANIFEST_URL="${CV_CLI_MANIFEST_URL:-}"
  local tmp_dir
  tmp_dir="$(mktemp -d)"
  trap 'rm -rf "$tmp_dir"' EXIT

  # A replaced cv.exe is run right away: it may come only over https (loopback excepted).
  _cv_cli_url_is_allowed() {
    case "$1" in
      https://*) return 0 ;;
      http://127.0.0.1:* | http://127.0.0.1/* | http://localhost:* | http://localhost/*) return 0 ;;
    esac
    return 1
  }

  if ! _cv_cli_url_is_allowed "$MANIFEST_URL"; then
    echo "Unsichere Manifest-URL abgelehnt (nur https erlaubt)."
    return 1
  fi

  curl -fsSL "$MANIFEST_URL" -o "$tmp_dir/manifest.json"

  local manifest_file="$tmp_dir/manifest.json"
  if command -v cygpath >/dev/null 2>&1; then
    manifest_file="$(cygpath -w "$manifest_file")"
  fi
  local selection
  selection="$(CV_CLI_MANIFEST_FILE="$manifest_file" powershell.exe -NoProfile -Command '
$m = Get-Content -Raw -LiteralPath $env:CV_CLI_MANIFEST_FILE | ConvertFrom-Json
$label = [string]$m.version_label
if ([string]::IsNullOrWhiteSpace($label)) { $label = "{0}-{1}" -f $m.version, $m.build }
$entry = $m.downloads.windows_amd64
$url = ""; $sha = ""
if ($entry -is [string]) { $url = $entry } elseif ($entry) { $url = [string]$entry.url; $sha = [string]$entry.sha256 }
if ($url -like "*/latest/*" -and -not [string]::IsNullOrWhiteSpace($label)) { $url = $url.Replace("/latest/", "/" + $label + "/") }
Write-Output $url
Write-Output $sha
' | tr -d '\r')"
  local download_url expected_sha
  download_url="$(printf '%s\n' "$selection" | sed -n 1p)"
  expected_sha="$(printf '%s\n' "$selection" | sed -n 2p | tr '[:upper:]' '[:lower:]')"

  if [ -z "$download_url" ]; then
    echo "Download-URL für windows_amd64 nicht gefunden."
    return 1
  fi
  if ! _cv_cli_url_is_allowed "$download_url"; then
    echo "Unsichere Download-URL abgelehnt (nur https erlaubt): $download_url"
    return 1
  fi

  echo "Lade cv CLI von $download_url ..."
  local status=0
  curl -fsSL "$download_url" -o "$tmp_dir/cv.exe.new" || status=$?
  if [ "$status" -ne 0 ]; then
    if [ "$status" -eq 23 ]; then
      echo "Download fehlgeschlagen (curl 23): cv.exe ist möglicherweise gesperrt (laufende cv-Instanz, Antivirus oder OneDrive)."
    fi
    return "$status"
  fi

  if [ -n "$expected_sha" ]; then
    local actual_sha
    actual_sha="$(sha256sum "$tmp_dir/cv.exe.new" | awk '{print $1}')"
    if [ "$actual_sha" != "$expected_sha" ]; then
      echo "Prüfsumme der cv CLI stimmt nicht (erwartet $expected_sha, erhalten $actual_sha); die bisherige cv.exe bleibt."
      return 1
    fi
  fi

  taskkill //F //IM cv.exe >/dev/null 2>&1 || true

  if [ -f "$CV_CLI_DIR/cv.exe" ]; then
    rm -f "$CV_CLI_DIR/cv.exe.old"
    mv "$CV_CLI_DIR/cv.exe" "$CV_CLI_DIR/cv.exe.old"
  fi
  if ! mv "$tmp_dir/cv.exe.new" "$CV_CLI_DIR/cv.exe"; then
    if [ -f "$CV_CLI_DIR/cv.exe.old" ]; then
      mv "$CV_CLI_DIR/cv.exe.old" "$CV_CLI_DIR/cv.exe" || true
    fi
    echo "cv.exe konnte nicht ersetzt werden (Datei gesperrt?)."
    return 1
  fi
  rm -f "$CV_CLI_DIR/cv.exe.old"

  local windows_dir="$CV_CLI_DIR"
  if command -v cygpath >/dev/null 2>&1; then
    windows_dir="$(cygpath -w "$CV_CLI_DIR" 2>/dev/null || true)"
  fi
  _windows_prepend_user_path "$windows_dir"
  _cv_cli_ensure_shell_path

  PATH="$CV_CLI_DIR:$PATH"
  "$CV_CLI_DIR/cv.exe" --version
}
