#!/bin/sh
# Renders the HTML report of the fixture runs in headless Chromium and checks
# that the page loaded, its script ran without errors and counted the rows.
# usage: browser_test.sh <validator-report> <fixture-dir>
# Exit 77 (skipped) when no Chromium is installed.
set -u
tool=$1
fixtures=$2

browser=
for name in chromium chromium-browser; do
    if command -v "$name" >/dev/null 2>&1; then browser=$(command -v "$name"); break; fi
done
if [ -z "$browser" ]; then
    echo "SKIP: chromium is not installed"
    exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/report-browser-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# render <html-file> <url-suffix> <dom-out> <log-out>
render() {
    sandbox=
    [ "$(id -u)" = 0 ] && sandbox=--no-sandbox
    # A fresh profile each time, so nothing of an earlier run is reused.
    profile=$(mktemp -d "$work/profile-XXXXXX")
    timeout 60 "$browser" --headless --disable-gpu --disable-quic --no-first-run \
        --disable-background-networking --disable-component-update --disable-sync \
        --user-data-dir="$profile" $sandbox --enable-logging=stderr --v=0 \
        --virtual-time-budget=2000 --dump-dom "file://$1$2" >"$3" 2>"$4"
}

# attr <dom-file> <name>: value of an attribute of the report element
attr() {
    sed -n "s/.*<main id=\"report\"[^>]*[[:space:]]$2=\"\\([^\"]*\\)\".*/\\1/p" "$1" | head -n 1
}

# check <name> <run-dir> <rows> <errors> <warnings> [<hash> <visible>]
check() {
    name=$1
    if ! "$tool" "$2" "$work/$name.html"; then
        fail "$name: validator-report failed"
        return
    fi
    render "$work/$name.html" "${6:-}" "$work/$name.dom" "$work/$name.log"
    if ! grep -q '<main id="report"' "$work/$name.dom"; then
        fail "$name: the page did not load"
        cat "$work/$name.log"
        return
    fi
    # Chromium logs uncaught script errors and policy refusals as console messages.
    if grep -E 'Uncaught|Content Security Policy|SyntaxError' "$work/$name.log"; then
        fail "$name: script errors on the page"
    fi
    [ "$(attr "$work/$name.dom" data-ready)" = 1 ] || fail "$name: the inline script did not run"
    [ "$(attr "$work/$name.dom" data-rows)" = "$3" ] || fail "$name: rows $(attr "$work/$name.dom" data-rows), expected $3"
    [ "$(attr "$work/$name.dom" data-errors)" = "$4" ] || fail "$name: errors $(attr "$work/$name.dom" data-errors), expected $4"
    [ "$(attr "$work/$name.dom" data-warnings)" = "$5" ] || fail "$name: warnings $(attr "$work/$name.dom" data-warnings), expected $5"
    if [ -n "${7:-}" ]; then
        [ "$(attr "$work/$name.dom" data-visible)" = "$7" ] ||
            fail "$name: visible rows $(attr "$work/$name.dom" data-visible), expected $7"
        shown=$(sed -n 's/.*<span id="shown">\([0-9]*\)<.*/\1/p' "$work/$name.dom" | head -n 1)
        [ "$shown" = "$7" ] || fail "$name: the page shows $shown rows, expected $7"
    fi
    # The hostile data of the fixture must stay text, never become elements.
    if grep -q '<script>alert' "$work/$name.dom"; then
        fail "$name: data from the error file became markup"
    fi
    echo "ok: $name"
}

check comma "$fixtures/comma_run" 7 6 1
check comma-filtered "$fixtures/comma_run" 7 6 1 '#field=9' 3
check comma-both-filters "$fixtures/comma_run" 7 6 1 '#field=9&rule=31624' 0
check batch "$fixtures/batch_run" 6 4 2 '#rule=31560' 2

# Optional: REPORT_SCREENSHOT=file.png keeps a picture of the comma report.
if [ -n "${REPORT_SCREENSHOT:-}" ]; then
    sandbox=
    [ "$(id -u)" = 0 ] && sandbox=--no-sandbox
    profile=$(mktemp -d "$work/profile-XXXXXX")
    timeout 60 "$browser" --headless --disable-gpu --disable-quic --no-first-run \
        --disable-background-networking --disable-component-update --disable-sync \
        --user-data-dir="$profile" $sandbox --window-size=1200,1600 \
        --screenshot="$REPORT_SCREENSHOT" "file://$work/comma.html" >/dev/null 2>&1 ||
        fail "screenshot: chromium failed"
    [ -s "$REPORT_SCREENSHOT" ] || fail "screenshot: no picture written"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
exit 0
