set -e
rm -f "$HOME/.asdf/bin/asdf" "$HOME/.asdf/bin/asdf.exe" 2>/dev/null || true
if command -v scoop >/dev/null 2>&1; then
  scoop uninstall asdf 2>/dev/null || true
fi
echo "asdf Binary entfernt (Daten unter ~/.asdf bleiben erhalten)."
