command -v dart >/dev/null 2>&1 || { echo "dart nicht im PATH"; exit 127; }
dart pub global deactivate fvm || true
rm -f "$LOCALAPPDATA/Pub/Cache/bin/fvm" "$LOCALAPPDATA/Pub/Cache/bin/fvm.bat" 2>/dev/null || true
echo "FVM entfernt."
