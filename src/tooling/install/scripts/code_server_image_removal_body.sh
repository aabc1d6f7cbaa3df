command -v docker >/dev/null 2>&1 || { echo "docker nicht im PATH"; exit 127; }
docker rmi "codercom/code-server:latest" || true
echo "Code-Server Image entfernt (falls vorhanden)."
