#!/bin/sh
# Opens validate-return.html from disk in headless Chromium or Firefox and
# gives its file input the shipped samples, generated clean and breach
# files, a file for each named mistake of exported files (one of them over
# several of the page's read slices), the same file twice with the other
# program between, a file of RECORDS records, and a file checked against
# reference files loaded into the page; a run cancelled part-way leaves the
# page ready for the next. Each file's JSON must equal validate-return
# --format json on it, run beside it with the same reference files, and its
# error file the program's own; the page must make no network request and
# keep answering while it works.
# usage: page_test.sh chromium|firefox PAGE VALIDATE_RETURN DATAGEN DATA_DIR RULE_TEXT_DIR [RECORDS]
# Exit 77 (skipped) without the browser or the page.
set -u
kind=$1 page=$2 front_end=$3 datagen=$4 data=$5 rule_texts=$6 records=${7:-1000000}
here=$(cd "$(dirname "$0")" && pwd)

case $kind in
    chromium) names="chromium chromium-browser" package=chromium ;;
    firefox) names="firefox-esr firefox" package=firefox-esr ;;
    *) echo "usage: page_test.sh chromium|firefox PAGE ..."; exit 2 ;;
esac
browser=
for name in $names; do
    if command -v "$name" >/dev/null 2>&1; then browser=$(command -v "$name"); break; fi
done
[ -n "$browser" ] || { echo "SKIP: $kind is not installed (apt-get install $package)"; exit 77; }
[ -f "$page" ] || { echo "SKIP: $page was not built (needs emscripten: apt-get install emscripten node-acorn)"; exit 77; }
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
page=$(absolute "$page") front_end=$(absolute "$front_end") datagen=$(absolute "$datagen")

work=$(mktemp -d "${TMPDIR:-/tmp}/page-test-XXXXXX")
trap 'rm -rf "$work" 2>/dev/null || { sleep 1; rm -rf "$work"; }' EXIT
trap 'exit 1' INT TERM
mkdir "$work/in" "$work/refs" "$work/expected" "$work/got"
# The reference files the page holds.
for f in 93042va.csv 93041va.csv subjcode.csv postcode.csv 93042rl.csv 93041rl.csv; do cp "$data/$f" "$work/refs/"; done
cp "$rule_texts/93042.bin" "$rule_texts/93041.bin" "$work/refs/"

in=$work/in
for f in contract-sample.csv contract-sample.asc staff-sample.csv staff-sample.asc; do cp "$data/$f" "$in/"; done
sample=$in/contract-sample.csv
"$datagen" 93042 3000 "$in/contract-clean.csv" --seed 21 >/dev/null
"$datagen" 93042 3000 "$in/contract-breach.csv" --seed 22 --breach-percent 60 >/dev/null
"$datagen" 93041 3000 "$in/staff-breach.asc" --seed 23 --breach-percent 30 --fixed >/dev/null
"$datagen" 93042 "$records" "$in/contract-large.csv" --seed 24 --breach-percent 1 >/dev/null

# One file for each mistake the front-end names.
: >"$in/empty.csv"
printf '\n  \n\n' >"$in/blank-only.csv"
printf '\357\273\277' | cat - "$sample" >"$in/byte-order-mark.csv"
sed -n 1p "$sample" | sed 's/[^,]*/F/g; s/^F/RECID/' | cat - "$sample" >"$in/titles.csv"
sed -n 1p "$sample" | sed 's/[^,]*/F/g; s/^F/RECID/' >"$in/titles-only.csv"
tr '\n' '\r' <"$sample" >"$in/carriage-returns.csv"
sed 's/$/\r/' "$sample" >"$in/windows-line-ends.csv"
cat "$sample" >"$in/trailing-blanks.csv" && printf '\n\n\n' >>"$in/trailing-blanks.csv"
tr ',' ';' <"$sample" >"$in/semicolons.csv"
tr ',' '\t' <"$sample" >"$in/tabs.csv"
sed 's/^93042/12345/' "$sample" >"$in/no-record-type.csv"
printf '\000\001\002binary' >"$in/binary.csv"
iconv -f ASCII -t UTF-16 "$sample" >"$in/utf-16.csv" 2>/dev/null || printf '\377\3769\0003\000' >"$in/utf-16.csv"
# Every mistake that still leaves a file to validate, at once.
{ printf '\357\273\277'; sed -n 1p "$sample" | sed 's/[^,]*/F/g; s/^F/RECID/'; tr '\n' '\r' <"$sample"; printf '\r\r'; } \
    >"$in/every-mistake.csv"
# The page cleans a file as it reads it, 16 MB at a time: a carriage return
# and line feed across the first slice's end, a return alone across the
# second's, then blank lines.
"$datagen" 93042 240000 "$work/long.csv" --seed 25 >/dev/null
tr '\n' '\r' <"$work/long.csv" >"$work/long.cr"
slice=16777216
{ printf '\357\273\277'; head -c $((slice - 1)) "$work/long.cr"; printf '\r\n'
  tail -c +$slice "$work/long.cr" | head -c $((slice - 2)); printf '\r'
  tail -c +$((2 * slice - 2)) "$work/long.cr"; printf '\r\r'; } >"$in/long-mistakes.csv"
rm "$work/long.csv" "$work/long.cr"

batches="" refs=$work/refs
expect() {  # expect FILE...: one batch of the page, and what the command line says of each file
    list=""
    for f in "$@"; do
        n=$(echo "$batches" | wc -w)
        i=$(echo "$list" | tr ',' ' ' | wc -w)
        (cd "$in" && "$front_end" --refs "$refs" --format json --keep "$work/keep-$n-$i" "$f" \
            >"$work/expected/$n-$i.json" 2>/dev/null; echo $? >"$work/expected/$n-$i.status")
        for e in "$work/keep-$n-$i/$f"/*.err; do [ -f "$e" ] && cp "$e" "$work/expected/$n-$i.err"; done
        list="${list:+$list,}$in/$f"
    done
    batches="$batches $list"
}
expect contract-sample.csv contract-sample.asc staff-sample.csv staff-sample.asc
expect contract-clean.csv contract-breach.csv staff-breach.asc
expect empty.csv blank-only.csv byte-order-mark.csv titles.csv titles-only.csv carriage-returns.csv \
    windows-line-ends.csv trailing-blanks.csv semicolons.csv tabs.csv no-record-type.csv binary.csv utf-16.csv \
    every-mistake.csv long-mistakes.csv
# The engine runs in the worker's one process: nothing of a run may reach the next.
expect contract-breach.csv staff-sample.csv contract-breach.csv
# Cancel ends the run; the next run starts afresh.
batches="$batches !$in/contract-large.csv"
expect contract-large.csv
# An agency's own list in place of the example one: here without institution 0011.
mkdir "$work/own" && cp "$work/refs"/* "$work/own/"
grep -v '^INSTID,0011,' "$data/93042va.csv" >"$work/own/93042va.csv"
batches="$batches @$work/own/93042va.csv" refs=$work/own
expect contract-sample.csv

# shellcheck disable=SC2086
node --experimental-websocket --no-warnings "$here/page_driver.js" "$kind" "$browser" "$page" "$work/got" $batches || exit 1
cat "$work/got/timing.txt"

failures=0
for want in "$work"/expected/*.json; do
    stem=${want%.json}
    case=$(basename "$stem")
    got=$work/got/$case
    # The reference folder is the only path that differs.
    sed "s#$work/refs#REFS#g; s#$work/own#REFS#g" "$want" >"$work/want.json"
    sed "s#/refs/shipped#REFS#g; s#/refs/user-[0-9]*#REFS#g" "$got.json" >"$work/got.json"
    if ! cmp -s "$work/want.json" "$work/got.json"; then
        echo "FAIL: $case: the JSON differs from validate-return's"
        diff "$work/want.json" "$work/got.json" | head -10
        failures=$((failures + 1))
    fi
    if ! cmp -s "$stem.status" "$got.status"; then
        echo "FAIL: $case: exit status $(cat "$got.status"), validate-return's $(cat "$stem.status")"
        failures=$((failures + 1))
    fi
    if [ -f "$stem.err" ] || [ -f "$got.err" ]; then
        # A line the program names by its file names the cleaned copy in the run's own folder.
        for side in "$stem" "$got"; do
            sed -E 's#[^ ]*/validate-return\.[0-9]+\.[A-Za-z0-9]+/#RUN/#g' "$side.err" >"$side.err.cmp" 2>/dev/null
        done
        if ! { [ -f "$stem.err" ] && [ -f "$got.err" ] && cmp -s "$stem.err.cmp" "$got.err.cmp"; }; then
            echo "FAIL: $case: the error file differs from the program's"
            failures=$((failures + 1))
        fi
    fi
done
# The first and last runs of the fourth batch are the same file.
cmp -s "$work/got/3-0.json" "$work/got/3-2.json" && cmp -s "$work/got/3-0.err" "$work/got/3-2.err" ||
    { echo "FAIL: the same file gave other results after a run of the other program"; failures=$((failures + 1)); }

# The watch itself: a copy of the page whose worker asks for an address,
# with the page's security policy taken out, must be caught.
sed 's/<meta http-equiv="Content-Security-Policy"[^>]*>//; s/^self\.onmessage = (event) => {/fetch("http:\/\/192.0.2.1\/x").catch(() => {});\n&/' \
    "$page" >"$work/leaky.html"
mkdir "$work/leaky"
if node --experimental-websocket --no-warnings "$here/page_driver.js" "$kind" "$browser" \
    "$work/leaky.html" "$work/leaky" "$in/contract-sample.csv" | grep -q 'network requests: http://192.0.2.1/x'; then :; else
    echo "FAIL: a page that asks the network for something was not caught"
    failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "ok: $(ls "$work"/expected/*.json | wc -l) files"
