#!/bin/sh
# installed-files.sh BUILD_DIR [deb]: prints, one a line and relative to the
# install prefix, every file an install of BUILD_DIR must hold: each program
# the build made and its manual page, the data folder, the doc files. With
# "deb", the names the package gives them (manual pages and the changelog
# compressed).
set -eu
build=$1
gz=""
[ "${2:-}" = deb ] && gz=.gz
source=$(cd "$(dirname "$0")/.." && pwd)

# Configure leaves a companion tool out when its header libraries are
# missing; the cache says which it could not find.
missing() { grep -q "^$1:PATH=.*NOTFOUND" "$build/CMakeCache.txt"; }
programs="93042 93041 ruletext"
missing NLOHMANN_JSON_INCLUDE_DIR || programs="$programs validator-report"
missing VR_CLI11_INCLUDE || missing VR_JSON_INCLUDE || programs="$programs validate-return"

for program in $programs; do
  echo "bin/$program"
  echo "share/man/man1/$program.1$gz"
done
for file in "$source"/data/*.csv "$source"/data/*.asc "$source"/data/*.txt; do
  echo "share/staff-return-validators/$(basename "$file")"
done
echo share/staff-return-validators/93042.bin
echo share/staff-return-validators/93041.bin
echo share/doc/staff-return-validators/copyright
echo "share/doc/staff-return-validators/changelog$gz"
