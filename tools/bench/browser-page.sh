#!/bin/sh
# The browser page against the command line, in headless Chromium (and in
# Firefox when it is installed):
#   - a contract file of RECORDS records (default 1,000,000, 1% in breach)
#     validated in the page, against the program alone on one thread and
#     validate-return, the runs taken in turn: the page is to take at most 3
#     times the program;
#   - the size of validate-return.html: at most 3 MB;
#   - the peak memory of the browser's processes (of each browser) while
#     the page validates a file of about 300 MB, against the browser with the
#     page open and idle: once as it is, once with a byte-order mark and old
#     Mac line ends, which the page cleans as it reads.
# Usage: tools/bench/browser-page.sh [BUILD_DIR] [records]
# BUILD_DIR (default build) is a Release build with the page built in it.
set -eu
cd "$(dirname "$0")/../.."
build=${1:-build}
records=${2:-1000000}
page=$(pwd)/$build/wasm/tools/browser/validate-return.html
[ -f "$page" ] || { echo "no page in $build: it needs emscripten (apt-get install emscripten node-acorn)"; exit 1; }
command -v chromium >/dev/null 2>&1 || { echo "chromium not installed"; exit 1; }
firefox=$(command -v firefox-esr || command -v firefox || true)
bin=$(pwd)/$build
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
refs=$work/refs
mkdir "$refs" "$work/got"
for f in 93042va.csv 93041va.csv subjcode.csv postcode.csv 93042rl.csv 93041rl.csv; do cp "data/$f" "$refs/"; done
cp "$build"/data/*.bin "$refs/"

seconds() {  # seconds COMMAND...: wall time of one run
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true
  echo "$(date +%s.%N) - $start" | bc
}
drive() {  # drive KIND BROWSER FILE: the page in that browser on the file, its results in $work/got
  rm -rf "$work/got"/*
  node --experimental-websocket --no-warnings tests/browser/page_driver.js "$1" "$2" "$page" "$work/got" "$3" >/dev/null
}
page_seconds() {  # page_seconds KIND BROWSER FILE: the page's own time for it
  drive "$@"
  sed -n 's/^batch 0: 1 file(s) in \([0-9.]*\) s$/\1/p' "$work/got/timing.txt"
}

"$bin/tools/datagen/datagen" 93042 "$records" "$work/contract.csv" --seed 31 --breach-percent 1 >/dev/null
cp "$refs"/* "$work/"
: >"$work/program" >"$work/front" >"$work/chromium" >"$work/firefox"
for i in 1 2 3; do
  (cd "$work" && seconds "$bin/contract/93042" contract.csv -uc -w0 -e0 -y -tc --threads=1) >>"$work/program"
  (cd "$work" && seconds "$bin/tools/validate-return/validate-return" --refs "$refs" contract.csv) >>"$work/front"
  page_seconds chromium "$(command -v chromium)" "$work/contract.csv" >>"$work/chromium"
  [ -z "$firefox" ] || page_seconds firefox "$firefox" "$work/contract.csv" >>"$work/firefox"
done
best() { sort -n "$1" | head -1; }
program=$(best "$work/program") front=$(best "$work/front") in_page=$(best "$work/chromium")
ratio=$(echo "scale=2; $in_page / $program" | bc)
echo "$records records: program on one thread ${program}s, validate-return ${front}s, the page in Chromium ${in_page}s (${ratio}x the program)"
[ -z "$firefox" ] || echo "  the page in Firefox $(best "$work/firefox")s ($(echo "scale=2; $(best "$work/firefox") / $program" | bc)x)"
size=$(wc -c <"$page")
echo "validate-return.html: $size bytes (at most 3145728)"

# About 300 MB: each generated record is some 145 bytes.
"$bin/tools/datagen/datagen" 93042 2100000 "$work/large.csv" --seed 32 --breach-percent 1 >/dev/null
{ printf '\357\273\277'; tr '\n' '\r' <"$work/large.csv"; } >"$work/large-to-clean.csv"
sample() {  # the resident memory of the driver's browser, every process of it, in kB
  ps -eo pid=,ppid=,rss= | awk -v root="$driver" '
    { parent[$1] = $2; rss[$1] = $3 }
    END { for (p in parent) { q = p; while (q in parent && q != root) q = parent[q]; if (q == root && p != root) s += rss[p] }
          print s + 0 }'
}
runs="chromium:large.csv chromium:large-to-clean.csv"
[ -z "$firefox" ] || runs="$runs firefox:large.csv firefox:large-to-clean.csv"
for run in $runs; do
  kind=${run%%:*} name=${run#*:} peak=0 idle=
  if [ "$kind" = firefox ]; then browser=$firefox; else browser=$(command -v chromium); fi
  drive "$kind" "$browser" "$work/$name" &
  driver=$!
  while kill -0 $driver 2>/dev/null; do
    now=$(sample)
    [ -z "$idle" ] && [ "$now" -gt 0 ] && { sleep 1; idle=$(sample); }
    [ "$now" -gt "$peak" ] && peak=$now
    sleep 0.2
  done
  wait $driver || { echo "the page failed on $name"; exit 1; }
  echo "$name, $(wc -c <"$work/$name") bytes, in the page in $kind: browser memory $((${idle:-0} / 1024)) MB idle," \
    "$((peak / 1024)) MB at most (+$(((peak - ${idle:-0}) / 1024)) MB), in" \
    "$(sed -n 's/^batch 0: 1 file(s) in \([0-9.]*\) s$/\1/p' "$work/got/timing.txt") s"
done
[ "$(echo "$ratio <= 3" | bc)" = 1 ] && [ "$size" -le 3145728 ] || { echo "FAIL: over a target"; exit 1; }
