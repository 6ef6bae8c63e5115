#!/bin/sh
# The report of a run with about a million error lines: writes it as HTML
# and as JSON under /usr/bin/time, and opens the page in headless Chromium.
# Fails when writing takes 100 MB of memory or more, or the page takes 3 s
# or more to open (from navigation to its script having run).
# Usage: tools/bench/report-scale.sh [records]   (751,000 give just over 1,000,000 lines)
set -eu
cd "$(dirname "$0")/../.."
src=$(pwd)
records=${1:-751000}
build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVALIDATOR_TESTS=OFF >/dev/null
cmake --build "$build" -j8 --target contract_validator datagen validator-report rule_text_files >/dev/null

work="$build/report-run"
rm -rf "$work"; mkdir -p "$work"
cp data/*.csv "$work"/
cp "$build"/data/*.bin "$work"/ 2>/dev/null || true
bin=$(pwd)/$build
cd "$work"
"$bin/tools/datagen/datagen" 93042 "$records" breach.csv --seed 2 --breach-percent 100
"$bin/contract/93042" breach.csv -e0 -uc -q >/dev/null 2>&1 || true
lines=$(($(wc -l < 93042.err) - 1))

peak() {  # peak OUTPUT ARGS...: peak RSS in KiB and seconds of one report
    out=$1; shift
    # Status 1 is the run's errors, not a failure of the tool.
    /usr/bin/time -v "$bin/tools/report/validator-report" "$@" . "$out" 2>time.log || [ $? -le 1 ]
    kib=$(sed -n 's/.*Maximum resident set size (kbytes): //p' time.log)
    wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' time.log)
    echo "$kib $wall"
}
set -- $(peak report.html); html_kib=$1 html_wall=$2
set -- $(peak report.json --json); json_kib=$1 json_wall=$2
status=0
echo "error lines: $lines; error file: $(($(stat -c %s 93042.err) / 1048576)) MiB"
echo "HTML: $(($(stat -c %s report.html) / 1048576)) MiB, written in $html_wall with a peak of $((html_kib / 1024)) MiB"
echo "JSON: $(($(stat -c %s report.json) / 1048576)) MiB, written in $json_wall with a peak of $((json_kib / 1024)) MiB"
for kib in $html_kib $json_kib; do
    [ "$kib" -lt 102400 ] || { echo "FAIL: a report took 100 MB or more"; status=1; }
done

command -v chromium >/dev/null 2>&1 || { echo "chromium not installed: page not opened"; exit $status; }
profile=$(pwd)/profile
mkdir -p "$profile"
sandbox=
[ "$(id -u)" = 0 ] && sandbox=--no-sandbox
chromium --headless --disable-gpu --no-first-run --disable-background-networking --disable-component-update \
    --user-data-dir="$profile" $sandbox --remote-debugging-port=0 about:blank >browser.log 2>&1 &
browser_pid=$!
trap 'kill $browser_pid 2>/dev/null || true' EXIT
until [ -s "$profile/DevToolsActivePort" ]; do sleep 0.1; done
node --experimental-websocket --no-warnings -e '
  const { connect } = require(process.argv[1]);
  const [port, url] = process.argv.slice(2);
  (async () => {
    const page = await connect(port);
    const ready = "document.getElementById(\"report\") && document.getElementById(\"report\").getAttribute(\"data-ready\") === \"1\"";
    const opened = await page.open(url, ready);
    const rows = await page.evaluate("document.getElementById(\"report\").getAttribute(\"data-rows\")");
    let t = Date.now();
    await page.evaluate("document.querySelector(\"#rules tbody tr:last-child\").dispatchEvent(new MouseEvent(\"click\", {bubbles: true}))");
    const filtered = Date.now() - t;
    const visible = await page.evaluate("document.getElementById(\"report\").getAttribute(\"data-visible\")");
    t = Date.now();
    await page.evaluate("document.getElementById(\"next\").click()");
    const paged = Date.now() - t;
    console.log(`page: opened in ${opened} ms (${rows} lines); a rule click filtered to ${visible} in ${filtered} ms; next page in ${paged} ms`);
    page.close();
    if (opened >= 3000 || page.problems.length) { console.log("FAIL: too slow or script errors", page.problems); process.exit(1); }
  })().catch((e) => { console.log("FAIL: " + e.message); process.exit(1); });
' "$src/tools/bench/cdp.js" "$(head -n 1 "$profile/DevToolsActivePort")" "file://$(pwd)/report.html" || status=1
exit $status
