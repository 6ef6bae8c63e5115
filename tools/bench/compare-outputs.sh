#!/bin/sh
# Runs the validators over the same generated files with a set of switches
# and compares every file each run leaves behind, and its console output,
# byte for byte. Lines that carry the clock are left out.
# Usage: tools/bench/compare-outputs.sh OLD_BIN_DIR NEW_BIN_DIR [records]
#          two builds, each BIN_DIR holding 93042 and 93041 (and datagen, from
#          the new one or else the old); a WebAssembly build's BIN_DIR is
#          <build>/wasm/node-bin; a file with a line of every awkward kind is
#          compared too
#        tools/bench/compare-outputs.sh --threads BIN_DIR [records] [chunk-lines]
#          one build: runs on several threads, cut into chunks of a few lines
#          (default 7; "default" leaves the programs' own chunks) so that
#          chunk ends fall on every kind of line, against
#          --threads=1; files with structure errors, NUL bytes, CR LF, over-long
#          lines and a data file read from a pipe are added
set -eu
mode=builds
if [ "${1:-}" = "--threads" ]; then
  mode=threads
  shift
  old=$(cd "$1" && pwd)
  new=$old
  records=${2:-20000}
  chunk=${3:-7}
else
  old=$(cd "$1" && pwd)
  new=$(cd "$2" && pwd)
  records=${3:-20000}
fi
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A run stopped early leaves nothing behind either: its outputs fill gigabytes.
trap 'exit 130' INT
trap 'exit 143' TERM
# From the new build, else the old one (a WebAssembly build has none).
datagen=
for d in "$new/datagen" "$new/tools/datagen/datagen" "$old/datagen" "$old/tools/datagen/datagen"; do
  [ -x "$d" ] && { datagen=$d; break; }
done
mkdir "$work/in"

# A breach file with a line of every awkward kind spread through it: a NUL
# byte, a byte above 127, a tab, a short record, an empty line, a broken
# quote, a line too long, quoted fields, a run of CR LF line ends and a last
# line without its line feed.
awkward() {  # awkward SOURCE OUT
  awk -v n="$records" '
    function longline(s,   i) { for (i = 0; i < 5000; i++) s = s "x"; return s }
    NR == 41 { print substr($0, 1, 16) "\001" substr($0, 17); next }
    NR == 62 { print substr($0, 1, 20) "\351" substr($0, 21); next }
    NR == 83 { print substr($0, 1, 8) "\t" substr($0, 9); next }
    NR == 104 { print "93042,0011,A"; next }
    NR == 125 { print ""; next }
    NR == 146 { print "\"93042\"X,0011"; next }
    NR == 167 { print longline($0); next }
    NR == 188 { gsub(/,/, "\",\""); print "\"" $0 "\""; next }
    NR >= 200 && NR < 260 { printf "%s\r\n", $0; next }
    NR == n { printf "%s", $0; next }
    { print }
  ' "$1" | tr '\001' '\000' >"$2"
}

for program in 93042 93041; do
  "$datagen" $program "$records" "$work/in/$program-clean.csv" --seed 11
  "$datagen" $program "$records" "$work/in/$program-breach.csv" --seed 12 --breach-percent 10
  "$datagen" $program "$records" "$work/in/$program-fixed.asc" --seed 13 --breach-percent 10 --fixed
  awkward "$work/in/$program-breach.csv" "$work/in/$program-awkward.csv"
  if [ $mode = threads ]; then
    sed "s/^$program/XXXXX/" "$work/in/$program-breach.csv" | sed 's/^XXXXX/93942/; 1s/^93942/93042/' \
      >"$work/in/$program-variant.csv"
  fi
done
if [ $mode = threads ]; then
  # Warnings and no errors, so that batch mode's warnings limit is met part-way.
  "$datagen" 93042 "$records" "$work/in/clean.tmp" --seed 14
  awk -F, -v OFS=, 'NR % 3 == 0 { $17 = "0000500" } { print }' "$work/in/clean.tmp" >"$work/in/93042-warnings.csv"
  rm "$work/in/clean.tmp"
fi

# Masks the clock in console and information-file lines, and the thread
# count, which the information file keeps with the command line.
scrub() {
  sed -E 's/[0-9]{2}:[0-9]{2}:[0-9]{2}/TIME/g; s/(Time|Date)[A-Za-z]*=.*/\1=/; s/(Seconds[A-Za-z]*)=.*/\1=/; s/[0-9]+ second/N second/g; s/[0-9]+ records\/second/N records\/second/g; s/ ?--threads=[0-9]+//g' "$1"
}

run() {  # run BIN_DIR PROGRAM FILE OUT_DIR SWITCHES...
  bin=$1 program=$2 file=$3 out=$4; shift 4
  mkdir -p "$out"
  cp "$repo"/data/*.csv "$out"/
  cp "$repo"/build*/data/$program.bin "$out"/ 2>/dev/null || true
  cp "$work/in/$file" "$out"/
  # A rule text file cut short stops the run during start-up.
  if [ "${CUT_TEXTS:-}" = 1 ]; then head -c 100 "$out/$program.bin" >"$out/cut" && mv "$out/cut" "$out/$program.bin"; fi
  # Both builds run from one path, since the program's own name is written
  # out; a link, since a program just ended may still hold its file busy.
  prog=$(find -L "$bin" -maxdepth 2 -name "$program" -type f | head -1)
  mkdir -p "$work/prog" && ln -sf "$prog" "$work/prog/$program"
  if [ "${PIPE:-}" = 1 ]; then
    (cd "$out" && cat "$file" | env $ENVIRONMENT "$work/prog/$program" /dev/stdin "$@" >console.out 2>console.err
     echo "status $?" >>console.out) || true
  else
    (cd "$out" && env $ENVIRONMENT "$work/prog/$program" "$file" "$@" >console.out 2>console.err </dev/null
     echo "status $?" >>console.out) || true
  fi
  for f in "$out"/*; do
    case $f in *.csv|*.asc|*.bin) [ "$(basename "$f")" = "$file" ] || continue ;; esac
    scrub "$f" >"$f.scrubbed" && mv "$f.scrubbed" "$f"
  done
}

failures=0 runs=0
compare() {  # compare PROGRAM FILE SWITCHES...
  program=$1 file=$2; shift 2
  runs=$((runs + 1))
  name=$(echo "$program $file ${PIPE:-} $*" | tr -c 'A-Za-z0-9.\n' _)
  if [ $mode = threads ]; then
    ENVIRONMENT=
    run "$old" $program $file "$work/old/$name" "$@" --threads=1
    ENVIRONMENT="VALIDATOR_CHUNK_LINES=$chunk"
    [ "$chunk" != default ] || ENVIRONMENT=
    run "$new" $program $file "$work/new/$name" "$@" --threads=4
  else
    ENVIRONMENT=
    run "$old" $program $file "$work/old/$name" "$@"
    run "$new" $program $file "$work/new/$name" "$@"
  fi
  if ! diff -r "$work/old/$name" "$work/new/$name" >"$work/diff" 2>&1; then
    failures=$((failures + 1))
    echo "DIFFERS: $program $file ${PIPE:+(from a pipe) }$*"
    head -20 "$work/diff"
  fi
}

common="- -e0 -e0_-x -e0_-uc -e0_-uf -e0_-w0 -e0_-v -e0_-y -e0_-g1 -e0_-g3 -e0_-h -e0_-r -e0_-c -f7_-odump.txt -e0_-f7_-odump.txt"
threaded="-e5 -e37 -q_-e3 -e0_-z -e0_-x_-w0 -e2_-f7_-odump.txt -e40_-f7_-odump.txt -f0_-odump.txt -e0_-n_-i9"
awkward_switches="- -e0 -e0_-y -e5_-y -e0_-y_-b -e0_-y_-v -e0_-y_-uf -f7_-odump.txt -e0_-y_-tt -e0_-y_-c"
for program in 93042 93041; do
  files="$program-clean.csv $program-breach.csv $program-fixed.asc"
  switches=$common
  if [ $mode = threads ]; then
    files="$files $program-variant.csv"
    switches="$common $threaded"
  fi
  for file in $files; do
    extra=""; case $file in *.asc) extra=-tf ;; esac
    for s in $switches; do
      # shellcheck disable=SC2046
      compare $program $file $extra $(echo "$s" | tr _ ' ' | sed 's/^-$//')
    done
  done
  if [ $mode = threads ]; then
    if [ $program = 93042 ]; then
      for s in -e13_-f7_-odump.txt -e0_-w0 -e200_-w0 -f7_-odump.txt; do
        compare $program $program-warnings.csv $(echo "$s" | tr _ ' ')
      done
    fi
    for s in -e0 -e5 -e0_-y -f7_-odump.txt; do
      PIPE=1
      compare $program $program-breach.csv $(echo "$s" | tr _ ' ')
      compare $program $program-awkward.csv $(echo "$s" | tr _ ' ')
      PIPE=
    done
  fi
  for s in $awkward_switches; do
    compare $program $program-awkward.csv $(echo "$s" | tr _ ' ' | sed 's/^-$//')
  done
done
if [ $mode = builds ]; then
  # A run that stops during start-up, over the files of a finished run.
  for program in 93042 93041; do
    runs=$((runs + 1))
    for side in old new; do
      bin=$old; [ $side = new ] && bin=$new
      run "$bin" $program $program-breach.csv "$work/$side/stopped-$program" -x
      CUT_TEXTS=1 run "$bin" $program $program-breach.csv "$work/$side/stopped-$program" -x
    done
    if ! diff -r "$work/old/stopped-$program" "$work/new/stopped-$program" >"$work/diff" 2>&1; then
      failures=$((failures + 1))
      echo "DIFFERS: $program stopped by a short rule text file after a finished run"
      head -20 "$work/diff"
    fi
  done
fi
echo "$((runs - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
