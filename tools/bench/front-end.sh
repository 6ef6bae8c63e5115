#!/bin/sh
# Times validate-return against the program it runs, on 1,000,000-record
# contract files with 0%, 10% and 100% of the records in breach, in each
# output form, and standard input against the same file by name; prints
# each ratio, the peak memory of the whole run and validate-return's own.
# Each run of validate-return has a run of the program alone beside it and
# the ratio is taken run by run: the machine's speed drifts from one minute
# to the next. The front-end's targets:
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
echo "records per file: $records; $runs runs of each, each beside a run of the program alone"
echo "x: the median of each run's time over the program's run beside it; own-MiB: validate-return's own peak"
printf '%-9s %-34s %9s %9s %7s %9s %8s\n' breaches run seconds program x peak-MiB own-MiB
for p in 0 10 100; do
  file=$here/breach-$p.csv
  # The program as validate-return runs it, in a folder of reference data
  # and without the files of an earlier run.
  alone="$bin/contract/93042 $file -uc -w0 -e0 -y -tc"
  for form in text "--format json" "--format csv" "--html page.html" "--quiet"; do
    # shellcheck disable=SC2086
    set -- $("$measure" --pair "$runs" program --remove 93042.err --remove 93042.INF $alone --then "$vr" --refs "$here" $form "$file")
    awk -v b="$p%" -v f="$form" -v a="$1" -v t="$2" -v x="$3" -v k="$5" -v o="$6" \
      'BEGIN { printf "%-9s %-34s %9.3f %9.3f %7.2f %9.1f %8.1f\n", b, "validate-return " f, t, a, x, k / 1024, o / 1024 }'
  done
done
echo
echo "standard input against the same file by name (clean file)"
file=$here/breach-0.csv
set -- $("$measure" --pair "$runs" . "$vr" --refs "$here" "$file" --then /bin/sh -c "exec '$vr' --refs '$here' - < '$file'")
awk -v n="$1" -v t="$2" -v x="$3" 'BEGIN { printf "named %.3f s, standard input %.3f s: %.2fx\n", n, t, x }'
set -- $("$measure" --pair "$runs" . "$vr" --refs "$here" "$file" --then /bin/sh -c "cat '$file' | exec '$vr' --refs '$here' -")
awk -v n="$1" -v t="$2" -v x="$3" 'BEGIN { printf "named %.3f s, through a pipe %.3f s: %.2fx\n", n, t, x }'
