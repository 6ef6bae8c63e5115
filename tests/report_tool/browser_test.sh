#!/bin/sh
# Opens reports of the fixture runs, and of a generated run of 25,000 lines,
# in headless Chromium and checks them through its DevTools protocol
# (page_checks.js): the script ran without errors, counted the lines, and a
# click on a rule row or a bar filters the lines and sets the page address.
# usage: browser_test.sh <validator-report> <fixture-dir>
# Exit 77 (skipped) without Chromium or a Node.js with WebSocket support.
# REPORT_SCREENSHOT=file.png also keeps a picture of the comma report.
set -u
tool=$1
fixtures=$(cd "$2" && pwd)

browser=
for name in chromium chromium-browser; do
    if command -v "$name" >/dev/null 2>&1; then browser=$(command -v "$name"); break; fi
done
if [ -z "$browser" ]; then
    echo "SKIP: chromium is not installed"
    exit 77
fi
node="node --experimental-websocket --no-warnings"
if ! $node -e 'if (typeof WebSocket !== "function") process.exit(1)' 2>/dev/null; then
    echo "SKIP: no node with WebSocket support"
    exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/report-browser-XXXXXX")
browser_pid=
cleanup() {
    if [ -n "$browser_pid" ]; then
        kill "$browser_pid" 2>/dev/null
        wait "$browser_pid" 2>/dev/null
    fi
    # The browser's helpers may still be writing to the profile for a moment.
    rm -rf "$work" 2>/dev/null || { sleep 1; rm -rf "$work"; }
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# A contract run of 25,000 error lines: rule 31546 on every 7th line, the
# warning 31624 on other 100th lines, 31560 elsewhere; line 1 has blanks
# around its value and line 1500 an empty one.
mkdir "$work/paged_run"
awk -v dir="$work/paged_run" 'BEGIN {
    err = dir "/93042.err"
    print "Record,ID,Contract ID,Fld,Abbrev,Error,Sev.,Data,English Text of Rule" > err
    for (i = 1; i <= 25000; i++) {
        data = i == 1 ? " a b  " : i == 1500 ? "" : "v" i
        if (i % 7 == 0) { f = "002,INSTID"; r = "031546"; s = "0099"; t = "INSTID must be valid"; e++ }
        else if (i % 100 == 0) { f = "017,SALREF"; r = "031624"; s = "0009"; t = "SALREF is usually given"; w++ }
        else { f = "009,CONFTE"; r = "031560"; s = "0099"; t = "CONFTE must be 0 to 1"; e++ }
        printf "%08d,\"S%d\",C%d,%s,%s,%s,\"<%s>\",\"%s\"\n", i, i, i, f, r, s, data, t > err
    }
    inf = dir "/93042.INF"
    print "[Main]\nNumberOfRecords=25000\nNumberOfErrors=" e "\nNumberOfWarnings=" w > inf
    print "[Args]\nArg000=93042\nArg001=paged.csv\nArg002=-uc\nArg003=-e0\nArg004=-w0\nnArgs=5" > inf
}'

for run in comma batch paged; do
    dir="$fixtures/${run}_run"
    [ "$run" = paged ] && dir="$work/paged_run"
    if ! "$tool" "$dir" "$work/$run.html"; then
        echo "FAIL: validator-report failed on the $run run"
        exit 1
    fi
done

profile="$work/profile"
mkdir "$profile"
sandbox=
[ "$(id -u)" = 0 ] && sandbox=--no-sandbox
"$browser" --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --user-data-dir="$profile" $sandbox \
    --remote-debugging-port=0 about:blank >"$work/browser.log" 2>&1 &
browser_pid=$!
tries=0
until [ -s "$profile/DevToolsActivePort" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 300 ]; then
        echo "FAIL: chromium did not start"
        cat "$work/browser.log"
        exit 1
    fi
    sleep 0.1
done
port=$(head -n 1 "$profile/DevToolsActivePort")

status=0
$node "$fixtures/page_checks.js" "$port" "$work" || status=1

if [ -n "${REPORT_SCREENSHOT:-}" ]; then
    $node -e '
      const { connect } = require(process.argv[1]);
      (async () => {
        const page = await connect(process.argv[2]);
        await page.open(process.argv[3], "document.getElementById(\"report\").getAttribute(\"data-ready\") === \"1\"");
        await page.screenshot(process.argv[4], 1200, 1400);
        page.close();
      })().catch((e) => { console.log("FAIL: screenshot: " + e.message); process.exit(1); });
    ' "$fixtures/cdp.js" "$port" "file://$work/comma.html${REPORT_SCREENSHOT_HASH:-}" "$REPORT_SCREENSHOT" || status=1
    [ -s "$REPORT_SCREENSHOT" ] || { echo "FAIL: screenshot: no picture written"; status=1; }
fi
exit $status
