#!/bin/sh
# check-package.sh BUILD_DIR: builds the .deb, fails when it lacks any
# program, manual page, data or doc file of the install, then fails when
# lintian reports an error on it; warnings are printed but pass. Exit 77
# (skipped) without lintian, once the contents have passed.
set -eu
build=$(cd "$1" && pwd)
tools=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# A package folder of its own, so this can run beside the install check.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch" >"$scratch/cpack.log" 2>&1 \
  || { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/*.deb)

dpkg-deb --fsys-tarfile "$deb" | tar -t > "$scratch/contents"
"$tools/installed-files.sh" "$build" deb > "$scratch/expected"
while read -r f; do
  grep -qx "\./usr/$f" "$scratch/contents" || { echo "$f missing from the package"; exit 1; }
done < "$scratch/expected"

command -v lintian >/dev/null 2>&1 || { echo "SKIP: lintian is not installed (apt-get install lintian)"; exit 77; }
status=0
report=$(lintian --fail-on error "$deb" 2>&1) || status=$?
printf '%s\n' "$report" | grep -v 'running with root privileges' || true
exit $status
