#!/bin/sh
# run-samples.sh DATA_DIR RUN_DIR CONTRACT_PROGRAM [STAFF_PROGRAM]
# Validates the shipped sample files with the shipped reference data, with
# the programs alone and then, when VALIDATE_RETURN names it, the front-end.
set -u
data=$1 run=$2 contract=$3 staff=${4:-}
rm -rf "$run"
mkdir -p "$run"
cp "$data"/* "$run"/ 2>/dev/null
# The binary rule texts are built, not shipped in the data folder.
[ -n "${RULE_TEXT_DIR:-}" ] && cp "$RULE_TEXT_DIR"/*.bin "$run"/ 2>/dev/null
cd "$run" || exit 1
status=0
sample() {
  program=$1 file=$2; shift 2
  [ -f "$file" ] || return 0
  echo "==> $(basename "$program") $file $*"
  "$program" "$file" "$@"
  echo "    exit status $?"
  err=$(basename "$program").err
  [ -f "$err" ] && { echo "---- $err"; cat "$err"; echo "----"; }
}
sample "$contract" contract-sample.csv -x -q
sample "$contract" contract-sample.asc -tf -x -q
if [ -n "$staff" ]; then
  sample "$staff" staff-sample.csv -x -q
  sample "$staff" staff-sample.asc -tf -x -q
fi
if [ -n "${VALIDATE_RETURN:-}" ]; then
  echo "==> validate-return on the samples"
  "$VALIDATE_RETURN" --refs "$run" contract-sample.csv contract-sample.asc \
    $( [ -n "$staff" ] && echo staff-sample.csv staff-sample.asc )
  echo "    exit status $? (1: the samples hold errors on purpose)"
fi
exit $status
