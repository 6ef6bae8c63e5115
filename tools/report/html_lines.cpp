/*
 * Writes the error lines of a run as HTML: filter controls, a table holding the first page of
 * rows, and script elements with JSON for the lines. LinesWriter keeps the state of one section:
 * begin() comes first, then lines arrive in file order, and the table is closed before the data
 * that follows it. A small file goes line by line through add(); a large one has its JSON built in
 * pieces on several threads and joined in order by add_elements(). When the data blocks were
 * already made elsewhere, only the rows are read again, through row(), and the blocks are written
 * after them.
 */
#include <algorithm>
#include <stdexcept>
#include <cstdio>
#include <string_view>
#include <vector>
#include <ostream>

#include "html_values.hpp"
#include "in_order.hpp"
#include "json_text.hpp"
#include "line_element.hpp"
#include "line_spool.hpp"
#include "run_facts.hpp"
#include "run_loader.hpp"
#include "text_escape.hpp"

namespace report {
namespace {

// Comma-layout values longer than this end in "..." in the error file.
constexpr std::size_t kCommaCut = 41;

// The blanks become visible symbols with a title, since HTML would otherwise collapse or hide
// them. Anything but a tab is shown as a space, so callers pass only spaces and tabs.
void blank_marks(std::string& out, std::string_view blanks) {
    for (char c : blanks)
        out += c == '\t' ? "<span class=\"sp\" title=\"tab\">\xE2\x87\xA5</span>"
                         : "<span class=\"sp\" title=\"space\">\xE2\x90\xA3</span>";
}

// Holds the run by reference, so the report must outlive the writer. Its counters and open block
// depend on the order of lines, so one writer takes them in from one place at a time.
class LinesWriter {
public:
    LinesWriter(std::ostream& out, const runfiles::RunReport& r)
        : out_(out), r_(r), cut_at_(r.mode == "comma" ? kCommaCut : 0) {}

    void begin() {
        out_ << "<h2>Error lines</h2>\n<div class=\"filters\">\n<label>Field <select id=\"filter-field\">"
                "<option value=\"\">all</option>";
        for (const runfiles::FieldHits& f : r_.fields)
            out_ << "<option value=\"" << f.field << "\">" << html_escape(field_label(f.field, f.name)) << "</option>";
        out_ << "</select></label>\n<label>Rule <select id=\"filter-rule\"><option value=\"\">all</option>";
        // A rule number can stand in the rules twice, once as error and once as warning, but the
        // filter offers it once: 12, 12, 7 becomes 7, 12.
        std::vector<unsigned long> numbers;
        for (const runfiles::RuleHit& h : r_.rules) numbers.push_back(h.rule);
        std::sort(numbers.begin(), numbers.end());
        numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
        for (unsigned long n : numbers) out_ << "<option value=\"" << n << "\">" << n << "</option>";
        // The page count rounds up: with 100 rows a page, 201 lines give (201 + 99) / 100 = 3. The
        // JSON in write_meta() carries the same line count and page size.
        out_ << "</select></label>\n<button type=\"button\" id=\"clear\">Show all</button>\n"
             << "<span><span id=\"shown\">" << runfiles::with_commas(r_.line_count) << "</span> of "
             << runfiles::with_commas(r_.line_count) << " lines match</span>\n<span id=\"page-info\">page 1 of "
             << runfiles::with_commas(std::max<unsigned long long>(1, (r_.line_count + kPageRows - 1) / kPageRows))
             << "</span>\n<button type=\"button\" id=\"prev\" disabled>Previous</button>"
                "<button type=\"button\" id=\"next\""
             << (r_.line_count > kPageRows ? "" : " disabled") << ">Next</button>\n</div>\n";
        write_meta();
        // The Contract ID column depends on the same flag as the cell in write_row(); change both
        // together or the columns shift.
        out_ << "<table id=\"lines\">\n<thead><tr><th>Line</th><th>Staff ID</th>"
             << (r_.contract_ids ? "<th>Contract ID</th>" : "")
             << "<th>Field</th><th>Rule</th><th>Severity</th><th>Data</th><th>Text</th></tr></thead>\n<tbody>\n";
    }

    // Takes one line into both the table and the open data block. A line whose rule is unknown is
    // skipped before any counter moves, so rows and elements stay in step.
    void add(const runfiles::ErrorLine& l) {
        long index = r_.rule_index(l.rule, l.warning());
        if (index < 0) return;  // only if the file changed since it was counted
        const runfiles::RuleHit& rule = r_.rules[static_cast<std::size_t>(index)];
        if (seen_ < kPageRows) write_row(l, rule);
        ++seen_;
        // Closing comes before the flush below, so as long as kBlockLines is not smaller than
        // kPageRows, no script element lands inside the table body.
        if (seen_ == kPageRows) close_table();
        block_ += in_block_ ? ",\n" : "[";
        element(block_, r_, l, index, scratch_);
        if (++in_block_ == kBlockLines) flush_block();
    }

    // A line's element of a data block, in a script element.
    static void element(std::string& out, const runfiles::RunReport& r, const runfiles::ErrorLine& l, long index,
                        std::string& scratch) {
        // The element names its rule by position in r.rules, the order in which write_meta() lists
        // them. The flag passed on tells whether the line's text differs from the rule's own text,
        // which that list already holds.
        const runfiles::RuleHit& rule = r.rules[static_cast<std::size_t>(index)];
        line_element(
            out, l, [&](JsonText& e) { e.value(index); }, r.contract_ids, l.text != rule.text, scratch);
    }

    // A line's table row alone, its element made elsewhere.
    void row(const runfiles::ErrorLine& l) {
        long index = r_.rule_index(l.rule, l.warning());
        if (index < 0) return;
        if (seen_ < kPageRows) write_row(l, r_.rules[static_cast<std::size_t>(index)]);
        ++seen_;
        if (seen_ == kPageRows) close_table();
    }
    void end_rows() { close_table(); }

    // Must be true before add_elements() is used, because that method counts lines but writes no
    // rows.
    bool rows_done() const { return table_closed_; }

    // Elements made apart, each after ",\n"; starts holds where each begins.
    void add_elements(std::string_view text, const std::vector<std::size_t>& starts) {
        for (std::size_t i = 0; i < starts.size();) {
            // As many as the open block still takes, in one append.
            const std::size_t n = std::min(starts.size() - i, kBlockLines - in_block_);
            // The first element of a block follows "[" and so drops its two-character separator.
            // With starts 0, 10, 25, a text of 40 and room for two in a block already begun, bytes
            // 0 to 25 are appended whole; the next block then takes 27 to 40.
            const std::size_t from = starts[i] + (in_block_ ? 0 : 2);
            const std::size_t to = i + n < starts.size() ? starts[i + n] : text.size();
            if (!in_block_) block_ += '[';
            block_.append(text.substr(from, to - from));
            seen_ += n;
            in_block_ += n;
            i += n;
            if (in_block_ == kBlockLines) flush_block();
        }
    }

    void end() {
        close_table();
        flush_block();
    }

private:
    // The rules go out in the order of r_.rules, unsorted, because each line's element refers to
    // them by index. A new member belongs at its alphabetical place among the keys.
    void write_meta() {
        // nlohmann's order of keys: sorted.
        std::string text;
        JsonText meta(text, true);
        meta.object()
            .member("chunkSize", kBlockLines)
            .member("contract", r_.contract_ids)
            .member("cutAt", cut_at_)
            .member("errors", r_.error_line_count)
            .member("lines", r_.line_count)
            .member("pageSize", kPageRows)
            .key("rules")
            .array();
        for (const runfiles::RuleHit& h : r_.rules)
            meta.array()
                .value(h.rule)
                .value(h.field)
                .value(valid_utf8(field_label(h.field, h.field_name)))
                .value(severity_name(h.warning))
                .value(valid_utf8(h.text))
                .end_array();
        meta.end_array().member("warnings", r_.warning_line_count).end_object();
        out_ << "<script type=\"application/json\" id=\"report-data\">" << text << "</script>\n";
    }

    void write_row(const runfiles::ErrorLine& l, const runfiles::RuleHit& rule) {
        const char* sev = severity_name(l.warning());
        out_ << "<tr data-field=\"" << rule.field << "\" data-rule=\"" << rule.rule << "\" data-severity=\"" << sev
             << "\"><td class=\"num\">" << l.line << "</td><td>" << html_escape(l.staff_id) << "</td>";
        // A line without a contract ID still gets an empty cell, which keeps the later columns
        // under their headings.
        if (r_.contract_ids) out_ << "<td>" << html_escape(l.contract_id.value_or("")) << "</td>";
        out_ << "<td>" << html_escape(field_label(rule.field, rule.field_name)) << "</td><td class=\"num\">"
             << rule.rule << "</td><td class=\"sev-" << sev << "\">" << sev << "</td><td class=\"data\">"
             << value_html(l.data, cut_at_) << "</td><td>" << html_escape(l.text) << "</td></tr>\n";
    }

    // May be called repeatedly: a full page closes the table early, and end() or end_rows() closes
    // it when there were fewer lines.
    void close_table() {
        if (table_closed_) return;
        out_ << "</tbody>\n</table>\n";
        table_closed_ = true;
    }

    // block_ holds "[" and the elements without the closing bracket, which is added here. With
    // in_block_ back at 0, the next element opens a new array; an empty block writes nothing.
    void flush_block() {
        if (!in_block_) return;
        out_ << "<script type=\"application/json\" class=\"line-data\">" << block_ << "]</script>\n";
        block_.clear();
        in_block_ = 0;
    }

    std::ostream& out_;
    const runfiles::RunReport& r_;
    // 0 outside comma mode, which turns off the search for cut values in value_html().
    const std::size_t cut_at_;
    std::size_t seen_ = 0, in_block_ = 0;
    bool table_closed_ = false;
    std::string block_;
    std::string scratch_;  // a value made UTF-8
};

// The data blocks of a large error file are made on every core; the rows
// of the table, which come first, from the pieces read in one go. False,
// with nothing written, when the file is not read in pieces.
bool write_lines_in_pieces(LinesWriter& writer, const runfiles::RunReport& r) {
    const runfiles::LinePieces cut = runfiles::line_pieces(r, runfiles::kPieceBytes);
    const unsigned threads = runfiles::piece_threads(cut.pieces.size());
    // This is decided before the writer is touched, so the caller can still send every line
    // through add().
    if (cut.pieces.size() < 2 || threads < 2) return false;
    struct Elements {
        std::string text;
        std::vector<std::size_t> starts;
        bool whole = true;
    };
    runfiles::in_order<Elements>(
        cut.pieces.size(), threads, threads,
        [&](std::size_t i) {
            // Each piece has its own text and scratch string, so the threads share only the report
            // and the list of pieces, which they read.
            Elements piece;
            std::string scratch;
            piece.whole = runfiles::for_each_line_in(r, cut.source, cut.pieces[i], [&](const runfiles::ErrorLine& l) {
                const long index = r.rule_index(l.rule, l.warning());
                if (index < 0) return;
                piece.starts.push_back(piece.text.size());
                piece.text += ",\n";
                LinesWriter::element(piece.text, r, l, index, scratch);
            });
            return piece;
        },
        [&](std::size_t i, Elements& piece) {
            // Ready-made elements serve only once the table is full. Until then the piece is read
            // again through add(), which needs the lines themselves for the rows and makes their
            // elements anew.
            if (writer.rows_done() && piece.whole) {
                writer.add_elements(piece.text, piece.starts);
                return true;
            }
            // Rows still to write, or a data structure error whose effect
            // on later lines this piece cannot know: this piece, or the rest.
            const runfiles::Piece rest{cut.pieces[i].begin, piece.whole ? cut.pieces[i].end : cut.pieces.back().end};
            runfiles::for_each_line_in(r, cut.source, rest, [&](const runfiles::ErrorLine& l) { writer.add(l); });
            // After a piece that is not whole, the read above has already run to the end of the
            // last piece; going on would add those lines twice.
            return piece.whole;
        });
    return true;
}

}  // namespace

// Pads the number to three digits: field 7 named "Sex" gives "007 Sex". The buffer has room for
// ten digits, the space and the terminator.
std::string field_label(unsigned field, const std::string& name) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%03u ", field);
    return buf + name;
}

// The words also serve as the data-severity value, the end of the "sev-" class and the severity in
// the JSON rules, so changing them affects all three.
const char* severity_name(bool warning) {
    return warning ? "warning" : "error";
}

std::string value_html(std::string_view value, std::size_t cut_at) {
    if (value.empty()) return "<span class=\"val empty\">empty</span>";
    // With cut_at 41, only a value of exactly 44 bytes ending in "..." counts as cut; its dots are
    // dropped and replaced by the ellipsis mark below.
    const bool cut = cut_at && value.size() == cut_at + 3 && value.substr(cut_at) == "...";
    if (cut) value = value.substr(0, cut_at);
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    // For two spaces, "ab" and one space, a is 2 and b is 4, so three blanks are marked. A value
    // of blanks alone is marked wholly by the leading part. A cut value keeps its last blanks
    // unmarked, since they are not the value's real end.
    std::size_t a = 0, b = value.size();
    while (a < b && blank(value[a])) ++a;
    while (!cut && b > a && blank(value[b - 1])) --b;
    std::string out = "<span class=\"val\">";
    blank_marks(out, value.substr(0, a));
    out += html_escape(value.substr(a, b - a));
    blank_marks(out, value.substr(b));
    if (cut)
        out += "<span class=\"cut\" title=\"longer: the error file shows only its first " + std::to_string(cut_at) +
               " characters\">\xE2\x80\xA6</span>";
    return out + "</span>";
}

void write_lines_section(std::ostream& out, const runfiles::RunReport& r) {
    // A run without error lines gets no empty table.
    if (r.line_count == 0) {
        out << "<h2>Error lines</h2>\n<p id=\"no-lines\">No error or warning lines.</p>\n";
        return;
    }
    LinesWriter writer(out, r);
    writer.begin();
    if (!write_lines_in_pieces(writer, r))
        runfiles::for_each_line(r, [&](const runfiles::ErrorLine& l) { writer.add(l); });
    writer.end();
}

// Without blocks, or without lines, this falls back to the plain section, which reads the whole
// file.
void write_spooled_lines_section(std::ostream& out, const runfiles::RunReport& r, const SpooledLines& spooled,
                                 SpooledBlocks* blocks) {
    if (r.line_count == 0 || !blocks) {
        write_lines_section(out, r);
        return;
    }
    LinesWriter writer(out, r);
    writer.begin();
    // The rows are the first lines, read again; the spool has their elements.
    if (r.sources.size() != 1) throw std::runtime_error("the page's line data is not of this run");
    // The rest of a stretch, once the table is whole, is not read.
    struct RowsDone {};
    // The exception is the way out of the line callback, which returns nothing; it leaves both the
    // read and the loop over stretches once the page is full.
    try {
        for (const SpooledLines::Stretch& stretch : spooled.stretches) {
            runfiles::for_each_line_in(r, r.sources.front(), stretch.read, [&](const runfiles::ErrorLine& l) {
                writer.row(l);
                if (writer.rows_done()) throw RowsDone{};
            });
        }
    } catch (const RowsDone&) {
    }
    // Needed when the run has fewer lines than a page. end() is not called, as row() leaves no
    // open block to flush.
    writer.end_rows();
    if (spooled.rows_read) spooled.rows_read();
    blocks->write(out);
}

}  // namespace report
