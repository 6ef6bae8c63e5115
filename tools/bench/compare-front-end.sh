#!/bin/sh
# Runs two builds of validate-return over the shipped samples, generated
# files, a file for each mistake the front-end names and large files with
# those mistakes far in, in every output form and from standard input
# (redirected and piped), and compares what each prints, its exit status,
# its page and its kept files, byte for byte. Each build runs its own
# programs. Lines that carry the clock, and the builds' and the runs'
# private folders' names, are left out.
# Usage: tools/bench/compare-front-end.sh OLD_VALIDATE_RETURN NEW_VALIDATE_RETURN [records]
#        records: of the large files (default 200000, about 30 MB: enough for
#        the pre-check's threads and for the program to start beside it)
set -eu
old=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
new=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
records=${3:-200000}
repo=$(cd "$(dirname "$0")/../.." && pwd)
data=$repo/data
old_root=$(cd "$(dirname "$old")/../.." && pwd)
new_root=$(cd "$(dirname "$new")/../.." && pwd)
datagen=$new_root/tools/datagen/datagen
[ -x "$datagen" ] || datagen=$old_root/tools/datagen/datagen

work=$(mktemp -d "${TMPDIR:-/tmp}/compare-front-end-XXXXXX")
trap 'rm -rf "$work"' EXIT
in=$work/in refs=$work/refs
mkdir "$in" "$refs"
cp "$data"/*.csv "$refs"/

for f in contract-sample.csv contract-sample.asc staff-sample.csv staff-sample.asc 93041-short.txt 93042-short.txt; do
  cp "$data/$f" "$in/"
done
sample=$in/contract-sample.csv
titles() { sed -n 1p "$sample" | sed 's/[^,]*/F/g; s/^F/RECID/'; }
"$datagen" 93042 3000 "$in/contract-clean.csv" --seed 21 >/dev/null
"$datagen" 93042 3000 "$in/contract-breach.csv" --seed 22 --breach-percent 60 >/dev/null
"$datagen" 93041 3000 "$in/staff-breach.asc" --seed 23 --breach-percent 30 --fixed >/dev/null
"$datagen" 93041 3000 "$in/staff-breach.csv" --seed 25 --breach-percent 30 >/dev/null
: >"$in/empty.csv"
printf '\n  \n\n' >"$in/blank-only.csv"
printf '\357\273\277' >"$in/byte-order-mark-only.csv"
printf '\357\273\277' | cat - "$sample" >"$in/byte-order-mark.csv"
titles | cat - "$sample" >"$in/titles.csv"
titles >"$in/titles-only.csv"
tr '\n' '\r' <"$sample" >"$in/carriage-returns.csv"
sed 's/$/\r/' "$sample" >"$in/windows-line-ends.csv"
{ cat "$sample"; printf '\n\n\n'; } >"$in/trailing-blanks.csv"
tr ',' ';' <"$sample" >"$in/semicolons.csv"
tr ',' '\t' <"$sample" >"$in/tabs.csv"
sed 's/^93042/12345/' "$sample" >"$in/no-record-type.csv"
printf '\000\001\002binary' >"$in/binary.csv"
printf '\377\3769\0003\000' >"$in/utf-16.csv"
{ printf '\357\273\277'; titles; tr '\n' '\r' <"$sample"; printf '\r\r'; } >"$in/every-mistake.csv"
sed 's/[^,]*/"&"/g' "$sample" >"$in/quoted.csv"
sed '3s/^/,,,,\n/; 5s/^/   \n/; 7s/^/\n/' "$sample" >"$in/empty-rows.csv"
{ head -3 "$sample"; head -1 "$data/staff-sample.csv"; tail -n +4 "$sample"; } >"$in/other-type.csv"
sed '4s/,B,/,"B\n,/' "$sample" >"$in/cut-record.csv"
sed '2s/^93042,0011,/93042,11,/; 5s/^93042,0011,/93042,11,/' "$sample" >"$in/dropped-zeros.csv"
sed '3s/^\(93042,[^,]*,[^,]*\),[0-9]*,/\1,123,/' "$sample" >"$in/dropped-staffid.csv"
{ head -3 "$sample"; printf '93042,00\00011,A\n'; tail -n +4 "$sample"; } >"$in/nul-inside.csv"
head -c -1 "$sample" >"$in/no-final-line-feed.csv"
{ cat "$sample"; printf '\r'; } >"$in/final-carriage-return.csv"
sed '3s/,B,/,B\r,/' "$sample" >"$in/inner-carriage-return.csv"
printf '93042,0011\n' >"$in/short.csv"
big=$in/large.csv
"$datagen" 93042 "$records" "$big" --seed 31 --breach-percent 1 >/dev/null
half=$((records / 2)) late=$((records * 3 / 4))
sed 's/$/\r/' "$big" >"$in/large-windows-line-ends.csv"
printf '\357\273\277' | cat - "$big" >"$in/large-byte-order-mark.csv"
{ cat "$big"; printf '\n\n'; } >"$in/large-trailing-blanks.csv"
head -c -1 "$big" >"$in/large-no-final-line-feed.csv"
sed "20s/^93042,[0-9]*,/93042,7,/; ${late}s/^93042,[0-9]*,/93042,8,/" "$big" >"$in/large-dropped-zeros.csv"
sed "${late}s/,A,/,\"A,/" "$big" >"$in/large-cut-record-far-in.csv"
{ head -n "$half" "$big"; head -1 "$data/staff-sample.csv"; tail -n +$((half + 1)) "$big"; } >"$in/large-other-type-far-in.csv"
sed "${half}s/\$/\r\r/" "$big" >"$in/large-carriage-return-far-in.csv"
sed "${half}s/^.*\$//" "$big" >"$in/large-blank-line-far-in.csv"
sed 's/[^,]*/"&"/g' "$big" >"$in/large-quoted.csv"
# Every record in breach: an error file of many megabytes, which --quiet
# frees as it is written; a line of too few fields far in, which the
# pre-check does not name, asks for its lines after all.
"$datagen" 93042 $((records / 2)) "$in/large-breaches.csv" --seed 32 --breach-percent 100 >/dev/null
sed "$((records / 4))s/\$/\n93042,0011,A/" "$in/large-breaches.csv" >"$in/large-breaches-short-line-far-in.csv"
# A letter the programs refuse, which the pre-check sees: its lines are kept.
sed "$((records / 4))s/,A,/,$(printf '\303\251'),/" "$in/large-breaches.csv" >"$in/large-breaches-accent-far-in.csv"

# run VALIDATE_RETURN TAG FILE WAY ARGS...: what one run gives, scrubbed, in $work/TAG
run() {
  vr=$1 tag=$2 f=$3 way=$4
  shift 4
  out=$work/$tag
  rm -rf "$out" "$work/kept" "$work/page.html"
  mkdir "$out"
  set +e  # the exit status is compared, not acted on
  case $way in
    named) (cd "$in" && "$vr" --refs "$refs" "$@" "$f") >"$out/stdout" 2>"$out/stderr" ;;
    redirected) (cd "$in" && "$vr" --refs "$refs" "$@" - <"$f") >"$out/stdout" 2>"$out/stderr" ;;
    piped) (cd "$in" && cat "$f" | "$vr" --refs "$refs" "$@" -) >"$out/stdout" 2>"$out/stderr" ;;
  esac
  echo $? >"$out/status"
  set -e
  [ -f "$work/page.html" ] && mv "$work/page.html" "$out/"
  [ -d "$work/kept" ] && mv "$work/kept" "$out/"
  find "$out" -type f -exec sed -i -E \
    -e "s#$old_root#BUILD#g; s#$new_root#BUILD#g; s#validate-return\.[0-9]+\.[A-Za-z0-9]+#RUN#g" \
    -e 's/^(SecondsElapsed|Date[A-Za-z]*|Time[A-Za-z]*)=.*//' \
    -e 's/[0-9]{4}-[0-9]{2}-[0-9]{2}[ T][0-9]{2}:[0-9]{2}:[0-9]{2}( UTC)?/CLOCK/g' \
    -e 's#(Seconds elapsed</th><td>)[0-9]+#\1S#' {} +
}

runs=0 differ=0
compare() {  # compare FILE WAY ARGS...
  runs=$((runs + 1))
  run "$old" old "$@"
  run "$new" new "$@"
  if ! diff -r "$work/old" "$work/new" >"$work/diff" 2>&1; then
    differ=$((differ + 1))
    echo "DIFFERS: $*"
    head -8 "$work/diff"
  fi
}

for path in "$in"/*; do
  f=$(basename "$path")
  compare "$f" named
  compare "$f" named --format json
  compare "$f" named --format csv
  compare "$f" named --quiet
  compare "$f" named --html "$work/page.html" --keep "$work/kept"
  compare "$f" redirected
  compare "$f" piped --format json
done
echo "$runs runs compared, $differ differ"
[ "$differ" -eq 0 ]
