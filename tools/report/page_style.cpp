/*
 * Supplies the style sheet as one string, style tags included, for pasting into the page. Its
 * selectors are tied to the page script, which sets the selected, val, sp, cut and sev- classes
 * and looks up #rules and #chart, so a renamed class or id must change in both.
 */
#include "page_assets.hpp"

namespace report {

// Order matters for .val .sp and .val .cut: two rules of equal weight set their font-style, and
// the later one wins, leaving only .val.empty italic.
const char* const kPageStyle = R"(<style>
body { font-family: sans-serif; margin: 1.5em; color: #222; }
h1 { font-size: 1.4em; margin-bottom: 0.2em; }
h2 { font-size: 1.15em; margin-top: 1.6em; border-bottom: 1px solid #ccc; }
#title p { margin: 0.15em 0; color: #444; }
table { border-collapse: collapse; font-size: 0.9em; }
th, td { border: 1px solid #ccc; padding: 0.2em 0.5em; text-align: left; vertical-align: top; }
th { background: #f0f0f0; }
td.num { text-align: right; }
td.data { font-family: monospace; white-space: pre; }
.verdict { margin: 0.8em 0; padding: 0.6em 0.9em; font-size: 1.1em; border-left: 0.4em solid; }
.verdict.passed { background: #e3f3e3; border-color: #2a7a2a; }
.verdict.failed { background: #f9e0e0; border-color: #b02020; }
.verdict.incomplete { background: #fdf0d5; border-color: #c07800; }
.verdict p { margin: 0; }
#fix-first { margin: 0.4em 0 0; padding-left: 1.2em; font-size: 0.9em; }
.caution { background: #fdf0d5; padding: 0.4em 0.9em; }
.sev-error { color: #a00; }
.sev-warning { color: #a60; }
.val { border: 1px dotted #999; padding: 0 1px; }
.val.empty, .val .sp, .val .cut { color: #888; font-style: italic; }
.val .sp, .val .cut { background: #eee; font-style: normal; }
#rules tbody tr, #chart .bar { cursor: pointer; }
#rules tbody tr:hover, #rules tbody tr.selected { background: #e8eef8; }
#chart .bar rect { fill: #5577aa; }
#chart .bar.selected rect, #chart .bar:hover rect { fill: #223f77; }
.filters { margin: 0.6em 0; }
.filters > * { margin-right: 0.8em; }
svg text { font: 12px sans-serif; }
</style>
)";

}  // namespace report
