command -v npm >/dev/null 2>&1 || exit 0
npm uninstall -g "$cv_npm_package" || true
