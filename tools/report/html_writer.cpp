#include <algorithm>
#include <cstdio>
#include <string>

#include "text_escape.hpp"
#include "writers.hpp"

namespace report {
namespace {

// Everything the page needs is inline; the policy keeps it from loading
// anything else even if a value slipped through unescaped.
const char* const kHead = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'">
<meta name="viewport" content="width=device-width, initial-scale=1">
)";

const char* const kStyle = R"(<style>
body { font-family: sans-serif; margin: 1.5em; color: #222; }
h1 { font-size: 1.4em; }
h2 { font-size: 1.15em; margin-top: 1.6em; border-bottom: 1px solid #ccc; }
table { border-collapse: collapse; font-size: 0.9em; }
th, td { border: 1px solid #ccc; padding: 0.2em 0.5em; text-align: left; vertical-align: top; }
th { background: #f0f0f0; }
td.num { text-align: right; }
td.data { font-family: monospace; white-space: pre-wrap; }
.status { padding: 0.4em 0.7em; display: inline-block; }
.status.ok { background: #e4f4e4; }
.status.bad { background: #f8e0e0; }
.sev-error { color: #a00; }
.sev-warning { color: #a60; }
.filters { margin: 0.6em 0; }
svg text { font: 12px sans-serif; }
svg rect { fill: #5577aa; }
</style>
)";

const char* const kScript = R"(<script>
(function () {
  var root = document.getElementById('report');
  var rows = Array.prototype.slice.call(document.querySelectorAll('#lines tbody tr'));
  var byField = document.getElementById('filter-field');
  var byRule = document.getElementById('filter-rule');
  var shown = document.getElementById('shown');
  function apply() {
    var f = byField.value, r = byRule.value, n = 0;
    rows.forEach(function (tr) {
      var ok = (f === '' || tr.getAttribute('data-field') === f) &&
               (r === '' || tr.getAttribute('data-rule') === r);
      tr.hidden = !ok;
      if (ok) n++;
    });
    shown.textContent = String(n);
    root.setAttribute('data-visible', String(n));
  }
  // "#field=2&rule=31546" preselects the filters, so a view can be linked.
  location.hash.replace(/^#/, '').split('&').forEach(function (part) {
    var kv = part.split('=');
    var select = kv[0] === 'field' ? byField : kv[0] === 'rule' ? byRule : null;
    if (select && kv.length === 2) select.value = decodeURIComponent(kv[1]);
  });
  byField.addEventListener('change', apply);
  byRule.addEventListener('change', apply);
  apply();
  var errors = 0, warnings = 0;
  rows.forEach(function (tr) {
    if (Number(tr.getAttribute('data-severity')) >= 10) errors++; else warnings++;
  });
  root.setAttribute('data-rows', String(rows.length));
  root.setAttribute('data-errors', String(errors));
  root.setAttribute('data-warnings', String(warnings));
  root.setAttribute('data-ready', '1');
})();
</script>
)";

std::string text_or_dash(const std::optional<std::string>& v) { return v ? html_escape(*v) : "&mdash;"; }

std::string field_label(unsigned field, const std::string& name) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%03u ", field);
    return buf + name;
}

// Shows each word as typed; words with blanks or quotes are quoted.
std::string command_line_text(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words) {
        if (!out.empty()) out += ' ';
        bool quote = w.empty() || w.find_first_of(" \t\"'") != std::string::npos;
        out += quote ? "'" + w + "'" : w;
    }
    return out;
}

void write_figures(std::ostream& out, const RunReport& r) {
    auto row = [&](const char* label, const std::string& html) {
        out << "<tr><th scope=\"row\">" << label << "</th><td>" << html << "</td></tr>\n";
    };
    auto info = [&](const char* section, const char* key) { return text_or_dash(r.info_value(section, key)); };
    out << "<h2>Run</h2>\n";
    if (r.complete()) {
        out << "<p class=\"status ok\" id=\"status\">The run completed.</p>\n";
    } else {
        out << "<p class=\"status bad\" id=\"status\">The run ended early: it recorded no statistics.</p>\n";
    }
    out << "<table id=\"figures\">\n";
    row("Records", info("Main", "NumberOfRecords"));
    row("Errors", info("Main", "NumberOfErrors"));
    row("Warnings", info("Main", "NumberOfWarnings"));
    row("Checksum", info("Main", "Checksum"));
    row("Rules version", info("Main", "RulesVersion"));
    row("Rules written", info("Main", "DateWritten"));
    row("Engine version", info("Main", "Version"));
    if (r.batch_number) row("Exit code", info("Main", "ExitCode"));
    row("Seconds elapsed", info("Time", "SecondsElapsed"));
    row("Records per second", info("Time", "SecondsPerRecord"));
    row("Command line", r.command_line.empty() ? "&mdash;" : "<code>" + html_escape(command_line_text(r.command_line)) + "</code>");
    if (auto v = r.info_value("Flags", "DataStructureError")) row("Data structure error", html_escape(*v));
    if (auto v = r.info_value("Flags", "InternalError")) row("Internal error", html_escape(*v));
    out << "</table>\n";
}

void write_rules(std::ostream& out, const RunReport& r) {
    out << "<h2>Rules hit</h2>\n";
    if (r.rules.empty()) {
        out << "<p>No rule was hit.</p>\n";
        return;
    }
    out << "<table id=\"rules\">\n<thead><tr><th>Rule</th><th>Field</th><th>Severity</th><th>Count</th>"
           "<th>Text</th></tr></thead>\n<tbody>\n";
    for (const RuleHit& h : r.rules) {
        out << "<tr><td class=\"num\">" << h.rule << "</td><td>" << html_escape(field_label(h.field, h.field_name))
            << "</td><td class=\"" << (h.warning ? "sev-warning\">warning" : "sev-error\">error") << "</td>"
            << "<td class=\"num\">" << h.count << "</td><td>" << html_escape(h.text) << "</td></tr>\n";
    }
    out << "</tbody>\n</table>\n";
}

void write_chart(std::ostream& out, const RunReport& r) {
    out << "<h2>Breaches per field</h2>\n";
    if (r.fields.empty()) {
        out << "<p>No field was breached.</p>\n";
        return;
    }
    const unsigned long top = std::max_element(r.fields.begin(), r.fields.end(), [](const auto& a, const auto& b) {
                                  return a.count < b.count;
                              })->count;
    const int label_width = 110, bar_width = 420, row_height = 22;
    const int height = static_cast<int>(r.fields.size()) * row_height + 10;
    out << "<svg id=\"chart\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" << label_width + bar_width + 70
        << "\" height=\"" << height << "\" role=\"img\" aria-label=\"Breaches per field\">\n";
    int y = 5;
    for (const FieldHits& f : r.fields) {
        int w = top ? static_cast<int>(static_cast<double>(f.count) / static_cast<double>(top) * bar_width) : 0;
        w = std::max(w, f.count ? 1 : 0);
        out << "<g class=\"bar\" data-field=\"" << f.field << "\" data-count=\"" << f.count << "\">"
            << "<text x=\"0\" y=\"" << y + 15 << "\">" << html_escape(field_label(f.field, f.name)) << "</text>"
            << "<rect x=\"" << label_width << "\" y=\"" << y + 3 << "\" width=\"" << w << "\" height=\""
            << row_height - 6 << "\"><title>" << html_escape(f.name) << ": " << f.count << "</title></rect>"
            << "<text x=\"" << label_width + w + 6 << "\" y=\"" << y + 15 << "\">" << f.count << "</text></g>\n";
        y += row_height;
    }
    out << "</svg>\n";
}

void write_lines(std::ostream& out, const RunReport& r) {
    out << "<h2>Error lines</h2>\n<div class=\"filters\">\n<label>Field <select id=\"filter-field\">"
           "<option value=\"\">all</option>";
    for (const FieldHits& f : r.fields)
        out << "<option value=\"" << f.field << "\">" << html_escape(field_label(f.field, f.name)) << "</option>";
    out << "</select></label>\n<label>Rule <select id=\"filter-rule\"><option value=\"\">all</option>";
    std::vector<unsigned long> numbers;
    for (const RuleHit& h : r.rules) numbers.push_back(h.rule);
    std::sort(numbers.begin(), numbers.end());
    for (unsigned long n : numbers) out << "<option value=\"" << n << "\">" << n << "</option>";
    out << "</select></label>\n<span><span id=\"shown\">" << r.lines.size() << "</span> of " << r.lines.size()
        << " lines shown</span>\n</div>\n";
    const bool contract = std::any_of(r.lines.begin(), r.lines.end(), [](const auto& l) { return l.contract_id.has_value(); });
    out << "<table id=\"lines\">\n<thead><tr><th>Line</th><th>Staff ID</th>"
        << (contract ? "<th>Contract ID</th>" : "")
        << "<th>Field</th><th>Rule</th><th>Severity</th><th>Data</th><th>Text</th></tr></thead>\n<tbody>\n";
    for (const ErrorLine& l : r.lines) {
        out << "<tr data-field=\"" << l.field << "\" data-rule=\"" << l.rule << "\" data-severity=\"" << l.severity
            << "\"><td class=\"num\">" << l.line << "</td><td>" << html_escape(l.staff_id) << "</td>";
        if (contract) out << "<td>" << html_escape(l.contract_id.value_or("")) << "</td>";
        out << "<td>" << html_escape(field_label(l.field, l.field_name)) << "</td><td class=\"num\">" << l.rule
            << "</td><td class=\"num\">" << l.severity << "</td><td class=\"data\">" << html_escape(l.data)
            << "</td><td>" << html_escape(l.text) << "</td></tr>\n";
    }
    out << "</tbody>\n</table>\n";
}

void write_problems(std::ostream& out, const RunReport& r) {
    if (!r.structure_errors.empty()) {
        out << "<h2>Data structure errors</h2>\n<ul id=\"structure-errors\">\n";
        for (const StructureError& e : r.structure_errors) {
            out << "<li>";
            if (e.line) out << "Line " << e.line << ": ";
            out << html_escape(e.message) << "</li>\n";
        }
        out << "</ul>\n";
    }
    if (!r.notes.empty()) {
        out << "<h2>Notes</h2>\n<ul id=\"notes\">\n";
        for (const std::string& n : r.notes) out << "<li>" << html_escape(n) << "</li>\n";
        out << "</ul>\n";
    }
}

}  // namespace

void write_html(std::ostream& out, const RunReport& r) {
    std::string title = "Validation report";
    if (!r.record_code.empty()) title += " " + r.record_code;
    if (r.batch_number) title += ", batch " + std::to_string(*r.batch_number);
    out << kHead << "<title>" << html_escape(title) << "</title>\n" << kStyle << "</head>\n<body>\n";
    out << "<main id=\"report\" data-ready=\"0\">\n<h1>" << html_escape(title) << "</h1>\n";
    write_figures(out, r);
    write_rules(out, r);
    write_chart(out, r);
    write_lines(out, r);
    write_problems(out, r);
    out << "</main>\n" << kScript << "</body>\n</html>\n";
}

}  // namespace report
