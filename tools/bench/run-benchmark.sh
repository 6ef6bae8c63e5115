#!/bin/sh
# Times the validators against a floor on 1,000,000-record files, clean and
# with 10% of the records in breach, in a Release build. Every run uses -e0
# so that the default error limit does not end the breach runs early.
# Every line a data structure error under -y costs at most 3 times a clean
# file (x-clean), and a one-line run shows the fixed cost of a run.
# Where valgrind is installed, callgrind counts the instructions a record
# of the floor and of each program on one thread; the side-by-side table
# alternates single runs of the floor and of a program, so that the load
# of a shared machine weighs on both alike.
# The threads table compares one thread with the default (every hardware
# thread) and shows how the rate grows with 1, 2, 4, 8 and all threads; on
# a machine that others share the figures vary with their load.
# Usage: tools/bench/run-benchmark.sh [records] [runs]
set -eu
cd "$(dirname "$0")/../.."
records=${1:-1000000}
runs=${2:-3}
build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVALIDATOR_TESTS=OFF >/dev/null
cmake --build "$build" -j 8 --target contract_validator staff_validator datagen bench_floor bench_measure rule_text_files >/dev/null

work="$build/bench-run"
rm -rf "$work"; mkdir -p "$work"
cp data/*.csv "$work"/
cp "$build"/data/*.bin "$work"/ 2>/dev/null || true
bin=$(pwd)/$build
cd "$work"
"$bin/tools/datagen/datagen" 93042 "$records" contract-clean.csv --seed 1
"$bin/tools/datagen/datagen" 93042 "$records" contract-breach.csv --seed 2 --breach-percent 10
"$bin/tools/datagen/datagen" 93041 "$records" staff-clean.csv --seed 3
"$bin/tools/datagen/datagen" 93041 "$records" staff-breach.csv --seed 4 --breach-percent 10
# Every line a data structure error: an export that lacks its last column
# (so each line also breaches a rule), and one whose lines end in a NUL byte
# (read under -y as the clean line).
sed 's/,[^,]*$//' contract-clean.csv >contract-short.csv
awk '{ printf "%s%c\n", $0, 0 }' contract-clean.csv >contract-nul.csv

measure="$bin/tools/bench/bench_measure"
floor="$bin/tools/bench/bench_floor"
contract="$bin/contract/93042"
staff="$bin/staff/93041"
cores=$(nproc)
echo "cores: $cores; records per file: $records; median of $runs runs"
header() { printf '%-28s %-8s %10s %12s %8s %9s\n' run file seconds records/s x-floor peak-MiB; }
row() {  # row LABEL FILE FLOOR CMD...; leaves the seconds in $last
  label=$1 file=$2 fl=$3; shift 3
  set -- $("$measure" "$runs" "$@")
  last=$1
  awk -v l="$label" -v f="$file" -v t="$1" -v k="$2" -v fl="$fl" -v n="$records" \
    'BEGIN { printf "%-28s %-8s %10.3f %12.0f %8.2f %9.1f\n", l, f, t, n / t, t / fl, k / 1024 }'
}
header
for kind in clean breach; do
  cfile=contract-$kind.csv sfile=staff-$kind.csv
  set -- $("$measure" "$runs" "$floor" "$cfile"); cfloor=$1
  set -- $("$measure" "$runs" "$floor" "$sfile"); sfloor=$1
  eval "cfloor_$kind=$cfloor sfloor_$kind=$sfloor"
  row "floor (contract file)" "$kind" "$cfloor" "$floor" "$cfile"
  row "93042 -e0" "$kind" "$cfloor" "$contract" "$cfile" -e0
  row "93042 -e0 -x -w0" "$kind" "$cfloor" "$contract" "$cfile" -e0 -x -w0
  row "93042 -e0 -uc" "$kind" "$cfloor" "$contract" "$cfile" -e0 -uc
  row "floor (staff file)" "$kind" "$sfloor" "$floor" "$sfile"
  row "93041 -e0" "$kind" "$sfloor" "$staff" "$sfile" -e0
done

echo
echo "threads: one thread against the default ($cores hardware threads)"
header
for kind in clean breach; do
  eval "cfloor=\$cfloor_$kind sfloor=\$sfloor_$kind"
  row "93042 -e0 --threads=1" "$kind" "$cfloor" "$contract" "contract-$kind.csv" -e0 --threads=1
  row "93042 -e0" "$kind" "$cfloor" "$contract" "contract-$kind.csv" -e0
  row "93041 -e0 --threads=1" "$kind" "$sfloor" "$staff" "staff-$kind.csv" -e0 --threads=1
  row "93041 -e0" "$kind" "$sfloor" "$staff" "staff-$kind.csv" -e0
done

echo
# Each round runs every thread count once, in turn, so the load of a shared
# machine weighs on all of them alike; a round's speed-up is its one-thread
# time over its own time with that many threads, and the table gives the
# median round.
echo "scaling: 93042 -e0, clean and breach files ($runs rounds of 1, 2, 4, 8 and $cores threads in turn)"
printf '%-28s %-8s %10s %12s %9s %9s\n' run file seconds records/s peak-MiB speed-up
for kind in clean breach; do
  rounds=$(mktemp)
  round=1
  while [ "$round" -le "$runs" ]; do
    for threads in 1 2 4 8 $cores; do
      set -- $("$measure" 1 "$contract" "contract-$kind.csv" -e0 --threads=$threads)
      echo "$round $threads $1 $2" >>"$rounds"
    done
    round=$((round + 1))
  done
  for threads in 1 2 4 8 $cores; do
    awk -v t="$threads" -v kind="$kind" -v n="$records" '
      $2 == 1 { one[$1] = $3 }
      $2 == t { secs[$1] = $3; if ($4 > peak) peak = $4 }
      END {
        k = 0
        for (r in secs) { s[++k] = secs[r]; x[k] = one[r] / secs[r] }
        for (i = 1; i <= k; i++) for (j = i + 1; j <= k; j++) {
          if (s[j] < s[i]) { v = s[i]; s[i] = s[j]; s[j] = v }
          if (x[j] < x[i]) { v = x[i]; x[i] = x[j]; x[j] = v }
        }
        m = int((k + 1) / 2)
        printf "%-28s %-8s %10.3f %12.0f %9.1f %9.2f\n", "93042 -e0 --threads=" t, kind, s[m], n / s[m], peak / 1024, x[m]
      }' "$rounds"
  done
  rm -f "$rounds"
done

echo
echo "data structure errors on every line, under -y, one thread, against the clean file"
printf '%-28s %-8s %10s %12s %8s %9s\n' run file seconds records/s x-clean peak-MiB
set -- $("$measure" "$runs" "$contract" contract-clean.csv -e0 -q --threads=1); clean=$1
row "93042 -e0 -q --threads=1" clean "$clean" "$contract" contract-clean.csv -e0 -q --threads=1
row "93042 -e0 -q -y --threads=1" short "$clean" "$contract" contract-short.csv -e0 -q -y --threads=1
row "93042 -e0 -q -y --threads=1" nul "$clean" "$contract" contract-nul.csv -e0 -q -y --threads=1

echo
echo "fixed cost: a one-line file, median of 21 runs"
head -n 1 contract-clean.csv >contract-one.csv
set -- $("$measure" 21 "$contract" contract-one.csv -q)
awk -v t="$1" 'BEGIN { printf "%-28s %-8s %10.4f\n", "93042 -q", "one", t }'

echo
echo "one thread against the floor, measured side by side (runs alternate, medians compared)"
printf '%-28s %-8s %10s %10s %8s\n' run file seconds floor-s x-floor
side_by_side() {  # side_by_side LABEL KIND DATA_FILE CMD...: the floor reads DATA_FILE
  label=$1 file=$2 data=$3; shift 3
  ft="" pt=""
  i=0
  while [ $i -lt "$runs" ]; do
    ft="$ft $("$measure" 1 "$floor" "$data" | cut -d' ' -f1)"
    pt="$pt $("$measure" 1 "$@" | cut -d' ' -f1)"
    i=$((i + 1))
  done
  median() { echo "$@" | tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
  awk -v l="$label" -v f="$file" -v p="$(median $pt)" -v fl="$(median $ft)" \
    'BEGIN { printf "%-28s %-8s %10.3f %10.3f %8.2f\n", l, f, p, fl, p / fl }'
}
side_by_side "93042 -e0 --threads=1" clean contract-clean.csv "$contract" contract-clean.csv -e0 --threads=1
side_by_side "93041 -e0 --threads=1" clean staff-clean.csv "$staff" staff-clean.csv -e0 --threads=1

echo
echo "instructions a record, one thread (callgrind, 100,000 records of each file)"
if command -v valgrind >/dev/null 2>&1; then
  printf '%-28s %-8s %14s\n' run file instructions
  count() {  # count LABEL KIND CMD...: the instructions the command runs on sample.csv, a record
    label=$1 kind=$2; shift 2
    ir=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null | sed -n 's/.*Collected : *//p')
    awk -v l="$label" -v f="$kind" -v ir="$ir" -v n="$(wc -l <sample.csv)" 'BEGIN { printf "%-28s %-8s %14.0f\n", l, f, ir / n }'
  }
  for kind in clean breach; do
    head -n 100000 contract-$kind.csv >sample.csv
    count "floor (contract file)" "$kind" "$floor" sample.csv
    count "93042 -e0 --threads=1" "$kind" "$contract" sample.csv -e0 --threads=1
    head -n 100000 staff-$kind.csv >sample.csv
    count "floor (staff file)" "$kind" "$floor" sample.csv
    count "93041 -e0 --threads=1" "$kind" "$staff" sample.csv -e0 --threads=1
  done
  rm -f sample.csv
else
  echo "(valgrind is not installed: apt-get install valgrind)"
fi
