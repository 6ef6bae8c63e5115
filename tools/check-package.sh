#!/bin/sh
# check-package.sh BUILD_DIR: builds the .deb and fails when lintian reports
# an error on it; warnings are printed but pass. Exit 77 (skipped) without
# lintian.
set -eu
command -v lintian >/dev/null 2>&1 || { echo "SKIP: lintian is not installed (apt-get install lintian)"; exit 77; }
build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# A package folder of its own, so this can run beside the install check.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch" >"$scratch/cpack.log" 2>&1 \
  || { cat "$scratch/cpack.log"; exit 1; }
status=0
report=$(lintian --fail-on error "$scratch"/*.deb 2>&1) || status=$?
printf '%s\n' "$report" | grep -v 'running with root privileges' || true
exit $status
