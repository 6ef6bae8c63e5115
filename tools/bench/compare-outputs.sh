#!/bin/sh
# Runs two builds of the validators over the same generated files with a set
# of switches and compares every file each run leaves behind, and its
# console output, byte for byte. Lines that carry the clock are left out.
# Usage: tools/bench/compare-outputs.sh OLD_BIN_DIR NEW_BIN_DIR [records]
#   each BIN_DIR holds 93042 and 93041 (and datagen, from the new one).
set -eu
old=$(cd "$1" && pwd)
new=$(cd "$2" && pwd)
records=${3:-20000}
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
datagen=$new/datagen
mkdir "$work/in"
for program in 93042 93041; do
  "$datagen" $program "$records" "$work/in/$program-clean.csv" --seed 11
  "$datagen" $program "$records" "$work/in/$program-breach.csv" --seed 12 --breach-percent 10
  "$datagen" $program "$records" "$work/in/$program-fixed.asc" --seed 13 --breach-percent 10 --fixed
done

# Masks the clock in console and information-file lines.
scrub() { sed -E 's/[0-9]{2}:[0-9]{2}:[0-9]{2}/TIME/g; s/(Time|Date)[A-Za-z]*=.*/\1=/; s/(Seconds[A-Za-z]*)=.*/\1=/; s/[0-9]+ second/N second/g' "$1"; }

run() {  # run BIN_DIR PROGRAM FILE OUT_DIR SWITCHES...
  bin=$1 program=$2 file=$3 out=$4; shift 4
  mkdir -p "$out"
  cp "$repo"/data/*.csv "$out"/
  cp "$repo"/build-*/data/$program.bin "$out"/ 2>/dev/null || true
  cp "$work/in/$file" "$out"/
  # Both builds run from one path, since the program's own name is written out.
  mkdir -p "$work/prog" && cp "$bin/$program" "$work/prog/$program"
  (cd "$out" && "$work/prog/$program" "$file" "$@" >console.out 2>console.err < /dev/null; echo "status $?" >>console.out) || true
  for f in "$out"/*; do
    case $f in *.csv|*.asc|*.bin) [ "$(basename "$f")" = "$file" ] || continue ;; esac
    scrub "$f" >"$f.scrubbed" && mv "$f.scrubbed" "$f"
  done
}

failures=0 runs=0
for program in 93042 93041; do
  for file in $program-clean.csv $program-breach.csv $program-fixed.asc; do
    extra=""; case $file in *.asc) extra=-tf ;; esac
    for switches in "" "-e0" "-e0 -x" "-e0 -uc" "-e0 -uf" "-e0 -w0" "-e0 -v" "-e0 -y" "-e0 -g1" "-e0 -g3" \
                    "-e0 -h" "-e0 -r" "-e0 -c" "-f7 -odump.txt" "-e0 -f7 -odump.txt"; do
      runs=$((runs + 1))
      name=$(echo "$program $file $switches" | tr -c 'A-Za-z0-9.\n' _)
      run "$old" $program $file "$work/old/$name" $extra $switches
      run "$new" $program $file "$work/new/$name" $extra $switches
      if ! diff -r "$work/old/$name" "$work/new/$name" >"$work/diff" 2>&1; then
        failures=$((failures + 1))
        echo "DIFFERS: $program $file $extra $switches"
        head -20 "$work/diff"
      fi
    done
  done
done
echo "$((runs - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
