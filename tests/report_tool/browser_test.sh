#!/bin/sh
# Opens reports of the fixture runs, and of a generated run of 25,000 lines,
# in headless Chromium with selftest.js added to each page: it checks what
# the page's script shows and clicks on rule rows, bars, the pager and
# "Show all" as a user would. Chromium's log is searched for script errors.
# usage: browser_test.sh <validator-report> <fixture-dir>
# Exit 77 (skipped) without Chromium.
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

work=$(mktemp -d "${TMPDIR:-/tmp}/report-browser-XXXXXX")
# The browser's helpers may still be writing to a profile for a moment.
trap 'rm -rf "$work" 2>/dev/null || { sleep 1; rm -rf "$work"; }' EXIT
trap 'exit 1' INT TERM
failures=0
sandbox=
[ "$(id -u)" = 0 ] && sandbox=--no-sandbox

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

# A run that passed: no error lines at all.
mkdir "$work/clean_run"
printf '[Main]\nNumberOfRecords=3\nNumberOfErrors=0\nNumberOfWarnings=0\n[Args]\nArg000=93042\nArg001=c.csv\nArg002=-uc\nnArgs=3\n' \
    >"$work/clean_run/93042.INF"
echo "Record,ID,Contract ID,Fld,Abbrev,Error,Sev.,Data,English Text of Rule" >"$work/clean_run/93042.err"

for run in comma batch paged clean; do
    dir="$fixtures/${run}_run"
    [ "$run" = paged ] || [ "$run" = clean ] && dir="$work/${run}_run"
    # Status 1 only says that the run found errors.
    "$tool" "$dir" "$work/$run.html"
    if [ $? -gt 1 ]; then
        echo "FAIL: validator-report failed on the $run run"
        exit 1
    fi
done

chromium_run() {  # chromium_run <log> <args>...
    log=$1; shift
    profile=$(mktemp -d "$work/profile-XXXXXX")
    timeout 60 "$browser" --headless --disable-gpu --disable-quic --no-first-run \
        --disable-background-networking --disable-component-update --disable-sync \
        --user-data-dir="$profile" $sandbox --enable-logging=stderr --v=0 "$@" 2>"$log"
}

# scenario <name> <run> [<hash>]: the page of <run> with the checks of <name>.
scenario() {
    page="$work/report-$1.html"
    # The error catcher goes first, the checks after the page's own script.
    awk -v name="$1" '
        FNR == NR { checks = checks $0 "\n"; next }
        $0 == "</body>" { print "<script>var SCENARIO = \"" name "\";\n" checks "</script>" }
        { print }
        $0 == "<head>" { print "<script>window.pageErrors = []; addEventListener(\"error\", function (e) { pageErrors.push(String(e.message)); });</script>" }
    ' "$fixtures/selftest.js" "$work/$2.html" >"$page"
    chromium_run "$work/$1.log" --virtual-time-budget=2000 --dump-dom "file://$page${3:-}" >"$work/$1.dom"
    result=$(sed -n '/<pre id="selftest">/,/<\/pre>/p' "$work/$1.dom" | sed 's/<[^>]*>//g')
    if [ "$result" != ok ]; then
        echo "${result:-FAIL: $1: the checks did not run}"
        failures=$((failures + 1))
    fi
    # Uncaught errors and refusals by the page's security policy.
    if grep -E 'Uncaught|Content Security Policy|SyntaxError' "$work/$1.log"; then
        echo "FAIL: $1: script errors on the page"
        failures=$((failures + 1))
    fi
    [ "$result" = ok ] && echo "ok: $1"
}

scenario comma comma
scenario clean clean
scenario comma-field comma '#field=9'
scenario comma-both comma '#field=9&rule=31624'
scenario comma-bad-hash comma '#field=%&rule=31560'
scenario comma-shared comma '#rule=31560'
scenario batch-rule batch '#rule=31560'
scenario paged paged
scenario paged-last paged '#rule=31546&page=4'

if [ -n "${REPORT_SCREENSHOT:-}" ]; then
    chromium_run "$work/screenshot.log" --window-size=1200,1600 --hide-scrollbars \
        --screenshot="$REPORT_SCREENSHOT" "file://$work/comma.html${REPORT_SCREENSHOT_HASH:-}" >/dev/null ||
        { echo "FAIL: screenshot: chromium failed"; failures=$((failures + 1)); }
    [ -s "$REPORT_SCREENSHOT" ] || { echo "FAIL: screenshot: no picture written"; failures=$((failures + 1)); }
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
exit 0
