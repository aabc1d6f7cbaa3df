export ASDF_DATA_DIR="${ASDF_DATA_DIR:-$HOME/.asdf}"
export PATH="$ASDF_DATA_DIR/bin:$ASDF_DATA_DIR/shims:$PATH"
for cv_brew in /opt/homebrew/bin/brew /usr/local/bin/brew /home/linuxbrew/.linuxbrew/bin/brew "$HOME/.linuxbrew/bin/brew"; do
  if cv_brew_env="$("$cv_brew" shellenv 2>/dev/null)"; then
    eval "$cv_brew_env"
    break
  fi
done
command -v asdf >/dev/null 2>&1 || brew install asdf
cv_asdf_prefix="$(brew --prefix asdf 2>/dev/null || true)"
if [ -n "$cv_asdf_prefix" ]; then
  export PATH="$cv_asdf_prefix/libexec/bin:$PATH"
fi
command -v asdf >/dev/null 2>&1 || { echo "asdf nicht gefunden"; exit 1; }
asdf plugin remove "$cv_asdf_plugin" 2>/dev/null || asdf plugin-remove "$cv_asdf_plugin"
