#!/bin/sh
# installed_test.sh BUILD_DIR: after an install into a scratch prefix,
# validate-return run from an empty folder on the shipped samples fails them,
# passes a clean file, and leaves the folder empty.
set -eu
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmake --install "$1" --prefix "$scratch/prefix" >/dev/null
bin=$scratch/prefix/bin share=$scratch/prefix/share/staff-return-validators
[ -f "$scratch/prefix/share/man/man1/validate-return.1" ] || { echo "manual page not installed"; exit 1; }
head -5 "$share/contract-sample.csv" > "$scratch/clean.csv"
mkdir "$scratch/empty" && cd "$scratch/empty"

set +e
"$bin/validate-return" "$share/contract-sample.csv" "$share/staff-sample.asc" > "$scratch/out" 2>&1
samples=$?
"$bin/validate-return" "$scratch/clean.csv" > "$scratch/clean.out" 2>&1
clean=$?
set -e
cat "$scratch/out" "$scratch/clean.out"
[ "$samples" -eq 1 ] || { echo "samples: exit status $samples, expected 1"; exit 1; }
[ "$clean" -eq 0 ] || { echo "clean file: exit status $clean, expected 0"; exit 1; }
grep -qx "$share/contract-sample.csv: FAILED, 7 errors and 1 warning in 33 records" "$scratch/out"
grep -qx "$share/staff-sample.asc: FAILED, 7 errors and 0 warnings in 30 records" "$scratch/out"
grep -q "^$share/contract-sample.csv:6:14: error: STAFFID (04) rule 31552: " "$scratch/out"
grep -qx "$scratch/clean.csv: PASSED, 0 errors and 0 warnings in 5 records" "$scratch/clean.out"
[ -z "$(ls -A)" ] || { echo "the folder received files:"; ls -A; exit 1; }
echo "installed validate-return checks passed"
