_unix_ensure_local_bin_in_path() {
  _cv_cli_ensure_shell_path
}
