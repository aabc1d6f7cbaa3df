#!/usr/bin/env bash
# Installs what building and testing the app needs on Debian 12. Safe to run again.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

packages=(
  qt6-base-dev qt6-websockets-dev qt6-svg-dev qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
  qtkeychain-qt6-dev qcoro-qt6-dev libhttp-parser-dev nlohmann-json3-dev fonts-material-design-icons-iconfont
  ninja-build cmake g++ pkg-config
)
if [ "${1:-}" = "--tests" ]; then
  packages+=(xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools git curl openssl g++-mingw-w64-x86-64-posix
    clang-14 clang-tools-14 clang-format-14 python3 libclang-rt-14-dev wine64 icoutils chromium
    patch xz-utils x11-utils)
  # Node.js runs the test peers; a machine may already carry its own Node.js with npm.
  if ! command -v node >/dev/null 2>&1; then packages+=(nodejs); fi
  if ! command -v npm >/dev/null 2>&1; then packages+=(npm); fi
fi

# Starting the app against the local stand-in: a private session bus with a throw-away keyring,
# Git for its repositories, openssl for its certificate, curl for its browser, and a virtual
# display when asked for one.
if [ "${1:-}" = "--run" ]; then
  packages+=(dbus gnome-keyring git openssl curl)
  if [ "${2:-}" = "--xvfb" ]; then packages+=(xvfb xauth); fi
fi

# The proxy benchmark's peers: a load generator, nginx to compare with, Node.js for http-proxy.
if [ "${1:-}" = "--bench" ]; then
  packages+=(wrk nginx-light)
  if ! command -v node >/dev/null 2>&1; then packages+=(nodejs); fi
  if ! command -v npm >/dev/null 2>&1; then packages+=(npm); fi
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

# Node packages for the test peers (an OpenID provider, ...), when a test needs them.
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ "${1:-}" = "--tests" ] && [ -f "$root/tests/peers/package.json" ]; then
  (cd "$root/tests/peers" && if [ -f package-lock.json ]; then npm ci --no-audit --no-fund --loglevel=error; else npm install --no-audit --no-fund --loglevel=error; fi)
fi

# Node packages the benchmarks compare against (http-proxy).
if [ "${1:-}" = "--bench" ] && [ -f "$root/bench/peers/package.json" ]; then
  (cd "$root/bench/peers" && if [ -f package-lock.json ]; then npm ci --no-audit --no-fund --loglevel=error; else npm install --no-audit --no-fund --loglevel=error; fi)
fi
