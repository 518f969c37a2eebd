#!/bin/sh
# Validates a desktop entry with desktop-file-validate: an error or a
# warning fails, hints are only shown. Exit 77 (skipped) without the tool.
command -v desktop-file-validate >/dev/null 2>&1 || exit 77
out=$(desktop-file-validate "$1" 2>&1)
status=$?
[ -n "$out" ] && printf '%s\n' "$out"
[ "$status" -eq 0 ] || exit 1
if printf '%s\n' "$out" | grep -q -e ' error: ' -e ' warning: '; then
  exit 1
fi
exit 0
