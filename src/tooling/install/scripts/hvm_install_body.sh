set -e
hvm_version="v0.15.0"
hvm_dir="$LOCALAPPDATA/hvm"
mkdir -p "$hvm_dir"
if [ -x "$hvm_dir/hvm.exe" ]; then
  "$hvm_dir/hvm.exe" version
  exit 0
fi
arch="$(uname -m)"
case "$arch" in
  x86_64|amd64) hvm_arch="amd64" ;;
  aarch64|arm64) hvm_arch="arm64" ;;
  *)
    echo "Nicht unterstützte Architektur: $arch"
    exit 1
    ;;
esac
hvm_tmp="$(mktemp -d)"
trap 'rm -rf "$hvm_tmp"' EXIT
# https only, also after a redirect of the release download.
curl --proto '=https' --proto-redir '=https' -fsSL "https://github.com/jmooring/hvm/releases/download/${hvm_version}/hvm-windows-${hvm_arch}.zip" -o "$hvm_tmp/hvm.zip"
hvm_expected_sha256=""
case "$hvm_arch" in
  amd64) hvm_expected_sha256="$hvm_sha256_amd64" ;;
  arm64) hvm_expected_sha256="$hvm_sha256_arm64" ;;
esac
if [ -n "$hvm_expected_sha256" ]; then
  hvm_actual_sha256="$(sha256sum "$hvm_tmp/hvm.zip" | awk '{ print $1 }')"
  if [ "$hvm_actual_sha256" != "$hvm_expected_sha256" ]; then
    echo "Prüfsumme des hvm-Archivs stimmt nicht (erwartet $hvm_expected_sha256, erhalten $hvm_actual_sha256). Installation abgebrochen."
    exit 1
  fi
fi
unzip -qo "$hvm_tmp/hvm.zip" -d "$hvm_tmp"
hvm_source=""
if [ -f "$hvm_tmp/hvm.exe" ]; then
  hvm_source="$hvm_tmp/hvm.exe"
else
  hvm_source="$(find "$hvm_tmp" -type f -name hvm.exe 2>/dev/null | head -n 1)"
fi
if [ -z "$hvm_source" ]; then
  echo "hvm.exe nicht im Archiv gefunden"
  exit 1
fi
mv "$hvm_source" "$hvm_dir/hvm.exe"
_windows_prepend_user_path "$(cygpath -w "$hvm_dir" 2>/dev/null || true)"
PATH="$hvm_dir:$PATH"
export PATH
"$hvm_dir/hvm.exe" version
