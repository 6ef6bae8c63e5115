#!/bin/sh
# Times validate-return against the program it runs, on 1,000,000-record
# contract files with 0%, 10% and 100% of the records in breach, in each
# output form, and standard input against the same file by name; prints
# each ratio and validate-return's peak memory. The front-end's targets:
# at most 1.1x the program alone, at most 64 MiB whatever the breaches.
# Usage: tools/bench/front-end.sh [records] [runs]
set -eu
cd "$(dirname "$0")/../.."
records=${1:-1000000}
runs=${2:-3}
build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVALIDATOR_TESTS=OFF >/dev/null
cmake --build "$build" -j 6 --target contract_validator datagen bench_measure validate-return >/dev/null

bin=$(pwd)/$build
work="$build/front-end-run"
rm -rf "$work"; mkdir -p "$work/program"
cp data/*.csv "$work"/
cp data/*.csv "$work/program"/
cd "$work"
for p in 0 10 100; do
  "$bin/tools/datagen/datagen" 93042 "$records" "breach-$p.csv" --seed 1 --breach-percent $p
done
measure="$bin/tools/bench/bench_measure"
vr="$bin/tools/validate-return/validate-return"
here=$(pwd)
echo "records per file: $records; median of $runs runs"
printf '%-9s %-34s %9s %9s %7s %9s\n' breaches run seconds program x peak-MiB
for p in 0 10 100; do
  file=$here/breach-$p.csv
  # The program as validate-return runs it, in a folder of reference data.
  set -- $(cd program && "$measure" "$runs" "$bin/contract/93042" "$file" -uc -w0 -e0 -y -tc)
  alone=$1
  printf '%-9s %-34s %9.3f %9.3f %7.2f %9.1f\n' "$p%" "93042 alone" "$1" "$alone" 1 "$(echo "$2" | awk '{print $1/1024}')"
  for form in text "--format json" "--format csv" "--html page.html" "--quiet"; do
    # shellcheck disable=SC2086
    set -- $("$measure" "$runs" "$vr" --refs "$here" $form "$file")
    awk -v b="$p%" -v f="$form" -v t="$1" -v a="$alone" -v k="$2" \
      'BEGIN { printf "%-9s %-34s %9.3f %9.3f %7.2f %9.1f\n", b, "validate-return " f, t, a, t / a, k / 1024 }'
  done
done
echo
echo "standard input against the same file by name (clean file)"
file=$here/breach-0.csv
set -- $("$measure" "$runs" "$vr" --refs "$here" "$file"); named=$1
set -- $("$measure" "$runs" /bin/sh -c "exec '$vr' --refs '$here' - < '$file'")
awk -v n="$named" -v t="$1" 'BEGIN { printf "named %.3f s, standard input %.3f s: %.2fx\n", n, t, t / n }'
set -- $("$measure" "$runs" /bin/sh -c "cat '$file' | exec '$vr' --refs '$here' -")
awk -v n="$named" -v t="$1" 'BEGIN { printf "named %.3f s, through a pipe %.3f s: %.2fx\n", n, t, t / n }'
