#!/bin/sh
# check-man.sh PAGE...: fails when man reports any warning for a page.
set -u
command -v man >/dev/null 2>&1 || { echo "man not installed"; exit 77; }
status=0
for page in "$@"; do
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "$page:"; echo "$warnings"; status=1
  fi
done
exit $status
