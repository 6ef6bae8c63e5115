// The HTML page: title block and verdict first, then the run's figures, the
// rules and fields hit (always whole) and the error lines (paged).
#include <algorithm>
#include <optional>
#include <string>

#include "html_values.hpp"
#include "line_spool.hpp"
#include "page_assets.hpp"
#include "run_facts.hpp"
#include "text_escape.hpp"
#include "time_text.hpp"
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

// The result is ready markup: a value is escaped here and the dash is an entity, so callers put it
// out as it stands.
std::string text_or_dash(const std::optional<std::string>& v) {
    return v ? html_escape(*v) : "&mdash;";
}

// Shows each word as typed; words with blanks or quotes are quoted.
std::string command_line_text(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words) {
        if (!out.empty()) out += ' ';
        // An empty word would vanish between two blanks, so it is shown as ''. Those two quotes
        // also make out non-empty, so the next word still gets its blank.
        bool quote = w.empty() || w.find_first_of(" \t\"'") != std::string::npos;
        out += quote ? "'" + w + "'" : w;
    }
    return out;
}

// What to fix first, in the verdict box: the problems of the file named
// before the run, then the rules hit most.
void write_fix_first(std::ostream& out, const runfiles::RunReport& r) {
    constexpr std::size_t kTopRules = 3;
    // Gives the reference below a named empty list to bind to when there is no front-end, so
    // neither case copies the problems.
    const std::vector<runfiles::FileProblem> none;
    const std::vector<runfiles::FileProblem>& problems = r.front_end ? r.front_end->problems : none;
    if (problems.empty() && r.rules.empty()) return;
    out << "<ul id=\"fix-first\">\n";
    for (const runfiles::FileProblem& p : problems) {
        out << "<li class=\"problem\">";
        if (p.line && p.text.rfind("line ", 0) != 0) out << "Line " << runfiles::with_commas(p.line) << ": ";
        out << html_escape(p.text) << ". Fix: " << html_escape(p.fix) << ".</li>\n";
    }
    // Takes the first rules as they stand, without sorting, so these are the rules hit most only
    // if r.rules comes with the largest counts first.
    for (std::size_t i = 0; i < r.rules.size() && i < kTopRules; ++i) {
        const runfiles::RuleHit& h = r.rules[i];
        out << "<li class=\"rule\" data-rule=\"" << h.rule << "\">Rule " << h.rule << " ("
            << html_escape(field_label(h.field, h.field_name)) << ", " << severity_name(h.warning) << "): "
            << runfiles::with_commas(h.count) << (h.count == 1 ? " time" : " times")
            << (h.text.empty() ? "" : ": " + html_escape(h.text)) << "</li>\n";
    }
    // The test also keeps the unsigned subtraction from wrapping when there are fewer than three
    // rules. With five rules the item reads "and 2 other rules below".
    if (r.rules.size() > kTopRules)
        out << "<li class=\"more\">and " << runfiles::with_commas(r.rules.size() - kTopRules)
            << (r.rules.size() - kTopRules == 1 ? " other rule" : " other rules") << " below</li>\n";
    out << "</ul>\n";
}

// Writes the header and the verdict box. The title must come in as plain text, since it is escaped
// here and once more, separately, where write_page fills the title element.
void write_title(std::ostream& out, const runfiles::RunReport& r, const std::string& title) {
    out << "<header id=\"title\">\n<h1>" << html_escape(title) << "</h1>\n<p id=\"data-file\">Data file ";
    if (!r.data_file) {
        out << "not named on the command line";
    } else if (!r.data_file->found) {
        // A file that was not found gets only its name and the path tried; size, lines and time
        // are written in the last branch alone.
        out << "<code>" << html_escape(r.data_file->name) << "</code> (not found at " << html_escape(r.data_file->path)
            << ")";
    } else {
        out << "<code>" << html_escape(r.data_file->name) << "</code>, " << runfiles::with_commas(r.data_file->size)
            << (r.data_file->size == 1 ? " byte, " : " bytes, ") << runfiles::with_commas(r.data_file->lines)
            << (r.data_file->lines == 1 ? " line, modified " : " lines, modified ") << utc_text(r.data_file->modified);
    }
    out << "</p>\n<p id=\"dates\">";
    // A zero time means none is known for the run; the sentence then starts with the time of the
    // report.
    if (r.info_modified) out << "Run recorded " << utc_text(r.info_modified) << "; ";
    out << "report made " << utc_text(report_time()) << "</p>\n</header>\n";

    const char* word = runfiles::result_name(r.verdict.result);
    std::string headline = word;
    // Makes the first letter a capital by its distance from 'a': 'f' is 102 - 97 + 65 = 70, 'F'.
    // This needs a non-empty word that begins with a small ASCII letter. The class and data-result
    // keep the word in small letters.
    headline[0] = static_cast<char>(headline[0] - 'a' + 'A');
    out << "<div id=\"verdict-box\" class=\"verdict " << word << "\">\n<p id=\"verdict\" data-result=\"" << word
        << "\" data-reason=\"" << html_escape(r.verdict.reason) << "\"><strong>" << headline
        << "</strong>: " << html_escape(r.verdict.message) << "</p>\n";
    // Must come before the closing div, as the list belongs inside the verdict box.
    write_fix_first(out, r);
    out << "</div>\n";
    if (r.info_older_than_data)
        out << "<p id=\"stale\" class=\"caution\">The information file is older than the data file: the data file "
               "has changed since this run, so these figures may not describe it.</p>\n";
}

void write_figures(std::ostream& out, const runfiles::RunReport& r) {
    // Puts html out as it stands, so each caller hands over text already escaped, a formatted
    // number or markup of its own.
    auto row = [&](const char* label, const std::string& html) {
        out << "<tr><th scope=\"row\">" << label << "</th><td>" << html << "</td></tr>\n";
    };
    auto info = [&](const char* section, const char* key) { return text_or_dash(r.info_value(section, key)); };
    // Counts are written as everywhere else on the page.
    auto count = [&](const char* key) {
        // Where info_count gives no number, the row falls back to the recorded text, escaped, or
        // to the dash when there is none.
        auto n = runfiles::info_count(r, "Main", key);
        return n ? runfiles::with_commas(*n) : info("Main", key);
    };
    out << "<h2>Run</h2>\n<table id=\"figures\">\n";
    row("Records", count("NumberOfRecords"));
    row("Errors", count("NumberOfErrors"));
    row("Warnings", count("NumberOfWarnings"));
    // A limit of 0 stands for no limit and is shown in words, not as a figure.
    const unsigned long long limit = runfiles::error_limit(r.command_line);
    row("Error limit", limit ? runfiles::with_commas(limit) : "none (-e0)");
    row("Checksum", info("Main", "Checksum"));
    row("Rules version", info("Main", "RulesVersion"));
    row("Rules written", info("Main", "DateWritten"));
    row("Engine version", info("Main", "Version"));
    if (r.batch_number) row("Exit code", info("Main", "ExitCode"));
    row("Seconds elapsed", info("Time", "SecondsElapsed"));
    row("Records per second", info("Time", "SecondsPerRecord"));
    // The user's own command, where a front-end ran the program for them.
    const std::vector<std::string>& command =
        r.front_end && !r.front_end->command.empty() ? r.front_end->command : r.command_line;
    // The words are joined first and escaped after, so the quotes added around a word are escaped
    // with it. The dash stays outside html_escape, which would otherwise show the entity's
    // letters.
    row("Command line", command.empty() ? "&mdash;" : "<code>" + html_escape(command_line_text(command)) + "</code>");
    // Unlike the rows above, which show a dash for a missing value, these two flags get a row only
    // when they are present.
    if (auto v = r.info_value("Flags", "DataStructureError")) row("Data structure error", html_escape(*v));
    if (auto v = r.info_value("Flags", "InternalError")) row("Internal error", html_escape(*v));
    out << "</table>\n";
}

void write_rules(std::ostream& out, const runfiles::RunReport& r) {
    out << "<h2>Rules hit</h2>\n";
    if (r.rules.empty()) {
        out << "<p>No rule was hit.</p>\n";
        return;
    }
    out << "<p>Choose a rule to see its lines.</p>\n<table id=\"rules\">\n<thead><tr><th>Rule</th><th>Field</th>"
           "<th>Severity</th><th>Count</th><th>Text</th></tr></thead>\n<tbody>\n";
    for (const runfiles::RuleHit& h : r.rules) {
        const char* sev = severity_name(h.warning);
        // The rule and field numbers go into the attributes as plain digits, while the cells show
        // the label and the count with commas. The tabindex lets the keyboard reach a row.
        out << "<tr tabindex=\"0\" data-rule=\"" << h.rule << "\" data-field=\"" << h.field << "\"><td class=\"num\">"
            << h.rule << "</td><td>" << html_escape(field_label(h.field, h.field_name)) << "</td><td class=\"sev-"
            << sev << "\">" << sev << "</td><td class=\"num\">" << runfiles::with_commas(h.count) << "</td><td>"
            << html_escape(h.text) << "</td></tr>\n";
    }
    out << "</tbody>\n</table>\n";
}

// Draws one bar per field as inline SVG, in the order of r.fields, each scaled against the largest
// count.
void write_chart(std::ostream& out, const runfiles::RunReport& r) {
    out << "<h2>Breaches per field</h2>\n";
    if (r.fields.empty()) {
        out << "<p>No field was breached.</p>\n";
        return;
    }
    // max_element gives the end of an empty range, which must not be dereferenced; the return
    // above rules that out.
    const unsigned long long top = std::max_element(r.fields.begin(), r.fields.end(), [](const auto& a, const auto& b) {
                                       return a.count < b.count;
                                   })->count;
    const int label_width = 110, bar_width = 420, row_height = 22;
    // Five units of margin above the first row, where y starts, and five below the last: three
    // fields give 3 * 22 + 10 = 76. The extra 90 in the width leaves room for the count written
    // after the longest bar.
    const int height = static_cast<int>(r.fields.size()) * row_height + 10;
    out << "<svg id=\"chart\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" << label_width + bar_width + 90
        << "\" height=\"" << height << "\" role=\"img\" aria-label=\"Breaches per field\">\n";
    int y = 5;
    for (const runfiles::FieldHits& f : r.fields) {
        // With a top of 1,000, a count of 250 gives 0.25 * 420 = 105. Dividing as doubles keeps
        // the fraction that integers would drop, and the test on top avoids a division by zero.
        int w = top ? static_cast<int>(static_cast<double>(f.count) / static_cast<double>(top) * bar_width) : 0;
        // A small count can round down to nothing: 1 of 1,000 is 0.42, cut to 0. Any breach still
        // gets a bar one unit wide.
        w = std::max(w, f.count ? 1 : 0);
        out << "<g class=\"bar\" tabindex=\"0\" data-field=\"" << f.field << "\" data-count=\"" << f.count << "\">"
            << "<text x=\"0\" y=\"" << y + 15 << "\">" << html_escape(field_label(f.field, f.name)) << "</text>"
            << "<rect x=\"" << label_width << "\" y=\"" << y + 3 << "\" width=\"" << w << "\" height=\""
            << row_height - 6 << "\"><title>" << html_escape(f.name) << ": " << runfiles::with_commas(f.count)
            << "</title></rect><text x=\"" << label_width + w + 6 << "\" y=\"" << y + 15 << "\">"
            << runfiles::with_commas(f.count) << "</text></g>\n";
        y += row_height;
    }
    out << "</svg>\n";
}

void write_problems(std::ostream& out, const runfiles::RunReport& r) {
    if (!r.structure_errors.empty()) {
        out << "<h2>Data structure errors</h2>\n";
        // The list may hold fewer errors than were counted; the sentence tells the reader so, and
        // is left out when the list is complete.
        if (r.structure_error_count > r.structure_errors.size())
            out << "<p>The first " << runfiles::with_commas(r.structure_errors.size()) << " of "
                << runfiles::with_commas(r.structure_error_count) << ".</p>\n";
        out << "<ul id=\"structure-errors\">\n";
        for (const runfiles::StructureError& e : r.structure_errors) {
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

// Puts the page together in reading order. A null spooled means the lines section comes from
// write_lines_section; otherwise it is written from the spool.
void write_page(std::ostream& out, const runfiles::RunReport& r, const SpooledLines* spooled) {
    // The line data is made while the page's first parts are written.
    std::optional<SpooledBlocks> blocks;
    // The blocks keep references to r and the spool, so both must outlive them. A spool that
    // cannot be opened is not reported here but when the blocks are written. With no lines, blocks
    // stays empty and the section gets a null pointer.
    if (spooled && r.line_count) blocks.emplace(r, *spooled);
    // Built as plain text from the parts that are known, for example "Validation report X, batch
    // 3: a.txt", and escaped at each use.
    std::string title = "Validation report";
    if (!r.record_code.empty()) title += " " + r.record_code;
    if (r.batch_number) title += ", batch " + std::to_string(*r.batch_number);
    if (r.data_file) title += ": " + r.data_file->name;
    out << kHead << "<title>" << html_escape(title) << "</title>\n" << kPageStyle << "</head>\n<body>\n";
    out << "<main id=\"report\" data-ready=\"0\">\n";
    write_title(out, r, title);
    write_figures(out, r);
    write_rules(out, r);
    write_chart(out, r);
    write_problems(out, r);
    if (spooled)
        write_spooled_lines_section(out, r, *spooled, blocks ? &*blocks : nullptr);
    else
        write_lines_section(out, r);
    // The script follows the whole of main, so the elements above are already parsed when the
    // browser reaches it.
    out << "</main>\n" << kPageScript << "</body>\n</html>\n";
}

}  // namespace

void write_html(std::ostream& out, const runfiles::RunReport& r) {
    write_page(out, r, nullptr);
}

// Only the address is passed on, so the spool must stay alive until this returns.
void write_html(std::ostream& out, const runfiles::RunReport& r, const SpooledLines& spooled) {
    write_page(out, r, &spooled);
}

}  // namespace report
