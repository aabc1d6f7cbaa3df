#!/bin/bash
# The tests hand editors a private PATH of fakes; this fake itself needs the system tools.
PATH=/usr/bin:/bin
dir="${0%/*}"
echo "$*" >> "$dir/calls.log"
state="$dir/state"
case "$1" in
  --list-extensions)
    if [ -f "$state" ]; then
      if [ "$2" = "--show-versions" ]; then echo "BRISVALE.Application-Corvane@$(cat "$state")"; else echo brisvale.application-corvane; fi
    fi
    exit 0;;
  --install-extension)
    if [ -f "$dir/fail" ]; then echo "install broke" >&2; exit 1; fi
    cp "$2" "$state" && exit 0
    exit 2;;
  --uninstall-extension)
    if [ -f "$dir/fail" ]; then exit 1; fi
    rm -f "$state"; exit 0;;
esac
exit 9
