/*
 * Examines a records file before validation and fills a Precheck with the record type, the layout,
 * the bytes worth keeping and the mistakes to name. precheck reads a stream through the exact
 * scan. precheck_file tries the block scan first and gives the exact scan the whole file, or the
 * rest from where the block scan stopped. precheck_start judges a large file by its two ends, and
 * same_run tells whether the whole check later agrees with that. These paths meet in conclude,
 * which needs r.bytes and any byte-order mark set beforehand. write_clean_copy then uses the
 * finished Precheck to write a corrected copy.
 */
#include "precheck.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <memory>

#include <sys/stat.h>

#include "field_columns.hpp"
#include "line_scan.hpp"
#include "plain_scan.hpp"

namespace vr {
namespace {

// Exactly five ASCII digits, whatever the locale. Any such number passes, known record type or
// not.
bool is_code(const std::string& s) {
    return s.size() == 5 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The first field's first five characters, past an opening quote.
std::string leading_code(const std::string& line, std::size_t& after) {
    // after is left on the character that follows the code and its closing quote, which detect
    // reads as the separator. For "93042",x with the quotes, start is 1, after goes from 6 to 7,
    // and line[7] is the comma.
    std::size_t start = !line.empty() && line[0] == '"' ? 1 : 0;
    after = std::min(line.size(), start + 5);
    std::string code = line.substr(start, after - start);
    if (start && after < line.size() && line[after] == '"') ++after;
    return code;
}

// Upper case and without quotes, so that "RecId";"Name" gives RECID. The lambda takes unsigned
// char because toupper is undefined for negative values.
std::string first_field(const std::string& line) {
    std::string f = line.substr(0, line.find_first_of(",;\t"));
    f.erase(std::remove(f.begin(), f.end(), '"'), f.end());
    std::transform(f.begin(), f.end(), f.begin(), [](unsigned char c) { return std::toupper(c); });
    return f;
}

// Makes text from the file fit for a message: at most 20 bytes, then "..." if more followed. A
// character of several UTF-8 bytes becomes one question mark per byte.
std::string shown(const std::string& text) {
    std::string s = text.substr(0, 20);
    for (char& c : s) {
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
    }
    return s + (text.size() > 20 ? "..." : "");
}

// Only 1 takes the singular; 0 takes the plural.
std::string plural(unsigned long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// What a spreadsheet did to the values, told from the first record.
void name_first_record_mistakes(Precheck& r, const CapturedLine& record, Program program) {
    const std::string& text = record.text;
    const std::string at = "line " + std::to_string(record.line);
    // starts holds zero-based offsets into the text, one for each field, so a last field that
    // starts at text.size() is empty.
    std::vector<std::size_t> starts;
    comma_starts(text, starts);
    const unsigned fields = field_count(program);
    if (starts.size() == fields + 1 && starts.back() == text.size())
        r.problems.push_back({record.line,
                              at + " ends with a comma, an empty extra column after " + field_name(program, fields) +
                                  " (and so, probably, does every line)",
                              "delete the empty column after the last one, or the comma at the end of each line",
                              false, text.size()});
    // Counts the fields after the first that begin with a space. At least half of them must, in a
    // line of three fields or more: with four fields, two of the last three are enough (2 * 2 >=
    // 3) and one is not. A single value with a leading space is thus not taken for a habit of the
    // whole file.
    std::size_t spaced = 0;
    for (std::size_t i = 1; i < starts.size(); ++i) spaced += starts[i] < text.size() && text[starts[i]] == ' ';
    if (starts.size() > 2 && spaced * 2 >= starts.size() - 1)
        r.problems.push_back({record.line, at + " has a space after each comma, which becomes part of the values",
                              "save the file with a comma alone between the values", false, starts[1] + 1});
}

// Settles which line is the first record, then the program and the layout from the characters at
// its start. r.meaningless is set where validating would tell nothing useful. Several of those
// cases still go on, so that the program and layout found are filled in as well.
void detect(Precheck& r, const ScanFacts& scan, std::optional<Program> program, std::optional<Layout> layout) {
    // No line with text was captured. r.bytes tells an empty file from one of blank lines, so it
    // must be set before this call.
    if (scan.captured == 0) {
        r.problems.push_back({1, r.bytes ? "the file holds only blank lines" : "the file is empty",
                              "export the records again; there is nothing to validate"});
        r.meaningless = true;
        return;
    }
    const CapturedLine* record = &scan.first[0];
    std::size_t after = 0;
    // Only a first line that does not start with five digits can be titles. It counts as titles if
    // its first field is RECID, or if the second captured line starts with a known record type.
    // Otherwise it is judged as a record, and the cases below complain of it.
    if (!is_code(leading_code(record->text, after))) {
        const bool titles = first_field(record->text) == "RECID" ||
                            (scan.captured > 1 && program_of(leading_code(scan.first[1].text, after)));
        if (titles) {
            r.header_line = record->line;
            r.problems.push_back({record->line,
                                  "line " + std::to_string(record->line) + " holds column titles, not a record",
                                  "delete that line; the file must hold records only", true});
            // With nothing after the titles there is no record to tell the program or layout from.
            if (scan.captured < 2) {
                r.problems.push_back(
                    {record->line, "the file holds no records after its titles", "export the records again"});
                r.meaningless = true;
                return;
            }
            record = &scan.first[1];
        }
    }

    // Read again, since record may now be the second line and the tests above may have left after
    // set for another line.
    const std::string code = leading_code(record->text, after);
    const std::optional<Program> found = program_of(code);
    // What the file says contradicts what the caller asked for. This is checked only when the code
    // is a known one; an unknown code with a program given passes without a problem here.
    if (found && program && *found != *program) {
        r.problems.push_back({record->line,
                              std::string("the records are ") + program_name(*found) + " records (" + code + "), not " +
                                  program_name(*program) + " records",
                              std::string("leave out --program, or give --program ") + program_name(*found)});
        r.meaningless = true;
    } else if (!found && !program && scan.nul_bytes) {
        // Its line ends and blank lines mean nothing; the one thing to say is what it is.
        r.problems.clear();
        // conclude may already have set this for bare carriage returns, which mean nothing in a
        // binary file.
        r.convert_line_ends = false;
        r.problems.push_back({1,
                              "the file is not a text file (it holds NUL bytes) and does not start with a record type",
                              "give the records file exported as CSV or fixed-length text"});
        r.meaningless = true;
    } else if (!found && !program) {
        r.problems.push_back({record->line,
                              "line " + std::to_string(record->line) +
                                  " does not start with a record type (93042 or 93041) but with \"" +
                                  shown(record->text) + "\"",
                              "check that this is a contract or staff file, or name the program with --program"});
        r.meaningless = true;
    }
    // The file's own record type wins over the one asked for, which serves only when the code is
    // unknown.
    r.program = found ? found : program;

    // A line that ends right after its code gives a NUL here, which is no separator and so counts
    // as fixed-length.
    const char next = after < record->text.size() ? record->text[after] : '\0';
    // Returns with r.layout unset, as neither layout fits such a file.
    if (next == '\t' || next == ';') {
        r.problems.push_back({record->line,
                              std::string("the fields are separated by ") + (next == '\t' ? "tabs" : "semicolons") +
                                  "; the programs read comma-separated or fixed-length files",
                              "save the file as CSV (comma delimited)"});
        r.meaningless = true;
        return;
    }
    const Layout seen = next == ',' ? Layout::comma : Layout::fixed;
    // The character after the first five says something about the layout only if those five are a
    // known record type, so an unknown code is no ground for contradicting the caller.
    if (layout && *layout != seen && found) {
        r.problems.push_back({record->line,
                              std::string("the file is ") +
                                  (seen == Layout::comma ? "comma-separated" : "fixed-length") + ", not " +
                                  (*layout == Layout::comma ? "comma-separated" : "fixed-length"),
                              std::string("leave out --layout, or give --layout ") + layout_name(seen)});
        r.meaningless = true;
    }
    // With --layout fixed, a line starting 93042, is reported above and gets the comma layout; a
    // line with an unknown code keeps fixed.
    r.layout = layout && !found ? *layout : seen;
    if (!r.meaningless && r.program && *r.layout == Layout::comma) name_first_record_mistakes(r, *record, *r.program);
}

// The mistakes found line by line, each on its line: one named problem in
// place of the breaches that follow from it.
void name_line_mistakes(Precheck& r, const ScanFacts& scan) {
    using Kind = ScanFacts::RowKind;
    // Rows with spaces or commas go into explained_lines, but a blank line does not, since no
    // breaches follow from it.
    for (const ScanFacts::Row& row : scan.empty_rows) {
        const std::string at = "line " + std::to_string(row.line);
        if (row.kind == Kind::empty) {
            r.problems.push_back({row.line, at + " is blank, in the middle of the file", "delete the blank line"});
            continue;  // the programs name it themselves, and check nothing on it
        }
        r.problems.push_back({row.line,
                              at + (row.kind == Kind::spaces ? " holds only spaces: an empty row"
                                                             : " is an empty row (only commas), as spreadsheets "
                                                               "write the blank rows of a sheet"),
                              "delete the empty rows before saving"});
        r.explained_lines.push_back(row.line);
    }
    // There are two programs, so the type of the other records in the file follows from the type
    // of the stray one.
    for (const ScanFacts::OtherType& other : scan.other_types) {
        const Program first = other.program == Program::contract ? Program::staff : Program::contract;
        r.problems.push_back({other.line,
                              "line " + std::to_string(other.line) + " is a " + program_name(other.program) +
                                  " record (" + program_code(other.program) + ") in a file of " + program_name(first) +
                                  " records",
                              std::string("move the ") + program_name(other.program) +
                                  " records into a file of their own and check it separately"});
        r.explained_lines.push_back(other.line);
    }
    // The problem is named on the line that was cut, but the line explained is the next one, which
    // holds the rest of the record and does not start like one.
    for (unsigned long line : scan.cut_records) {
        r.problems.push_back({line,
                              "line " + std::to_string(line) +
                                  " ends inside a quoted value: a cell holds a line break, so its record goes on "
                                  "on the next line",
                              "remove the line breaks from the cells (in a spreadsheet, replace Ctrl+J with a "
                              "space) and save again"});
        r.explained_lines.push_back(line + 1);
    }
    // One problem stands for the whole file: d.line and d.value are the first case, d.count the
    // number of them. An entry with a count of 0 was not met.
    for (const ScanFacts::Dropped& d : scan.dropped) {
        if (!d.count || !r.program) continue;
        // The zeros shown are the field's width less the value's length: a width of 5 and the
        // value 731 give "00" and 00731. The subtraction is unsigned, so the value must not be
        // longer than the field.
        const unsigned width = field_width(*r.program, d.field);
        r.problems.push_back({d.line,
                              "line " + std::to_string(d.line) + ": " + field_name(*r.program, d.field) + " is " +
                                  d.value + ", not " + std::to_string(width) +
                                  " digits: its leading zeros were dropped (" +
                                  std::string(width - d.value.size(), '0') + d.value + ")" +
                                  (d.count > 1 ? ", and so on " + plural(d.count - 1, "more line", "more lines") : ""),
                              "format the column as text in the spreadsheet and enter the codes again, or export the "
                              "file again from the system that holds the records"});
    }
    // The counts cover the mistakes found, the lists only those kept, so the difference is what
    // was not named above: 50 empty rows with 20 listed leave 30. The problem is put on the last
    // line scanned, so that the sort in conclude leaves it at the end.
    const unsigned long more = scan.empty_row_count - scan.empty_rows.size() +
                               (scan.other_type_count - scan.other_types.size()) +
                               (scan.cut_record_count - scan.cut_records.size());
    if (more)
        r.problems.push_back({scan.lines, "and " + plural(more, "line", "lines") + " more of the mistakes above",
                              "fix those above and check again"});
    std::sort(r.explained_lines.begin(), r.explained_lines.end());
    r.explained_lines.erase(std::unique(r.explained_lines.begin(), r.explained_lines.end()), r.explained_lines.end());
}

}  // namespace

// The record type as it stands at the start of each record, used here in messages.
const char* program_code(Program p) {
    return p == Program::contract ? "93042" : "93041";
}
// Messages also offer this word as the value to give after --program, so it must stay one that the
// option takes.
const char* program_name(Program p) {
    return p == Program::contract ? "contract" : "staff";
}
// Offered in the same way as the value for --layout.
const char* layout_name(Layout l) {
    return l == Layout::comma ? "comma" : "fixed";
}

namespace {

// Shared by both scans. bom_bytes is also what write_clean_copy leaves out at the start of its
// copy.
void note_byte_order_mark(Precheck& r) {
    r.bom_bytes = 3;
    r.problems.push_back({1, "the file starts with a UTF-8 byte-order mark, which the programs reject",
                          "save it as plain CSV, not \"CSV UTF-8\"", true});
}

// What the lines say, once the scan has seen them all.
Precheck conclude(Precheck r, const ScanFacts& scan, std::optional<Program> program, std::optional<Layout> layout) {
    // These file-wide problems are added before detect runs, because detect discards them when the
    // file turns out not to be text.
    if (scan.bare_cr) {
        r.convert_line_ends = true;
        r.problems.push_back(
            {scan.first_bare_cr_line,
             scan.line_feeds
                 ? plural(scan.bare_cr, "line ends", "lines end") + " in a carriage return alone"
                 : "the lines end in a carriage return alone (old Mac line ends), so the programs read one long line",
             "save the file with Windows or Unix line ends", true});
    }
    const unsigned long blank_tail = scan.lines - scan.last_text_line;
    if (scan.last_text_line && blank_tail) {
        r.problems.push_back(
            {scan.last_text_line + 1,
             "the file ends with " + plural(blank_tail, "blank line", "blank lines") + ", which the programs reject",
             "delete the blank lines at the end", true});
    }
    // Where the copy ends: after the last line with text, so that the blank tail falls away.
    // r.lines leaves out the same tail, unlike r.file_lines.
    r.keep_bytes = scan.last_text_line ? scan.keep_bytes : r.bytes;
    r.lines = scan.last_text_line;
    detect(r, scan, program, layout);
    // Mistakes on single lines would only bury the reason why the whole file cannot be validated.
    if (!r.meaningless) name_line_mistakes(r, scan);
    // Stable, so that problems on the same line stay in the order they were found.
    std::stable_sort(r.problems.begin(), r.problems.end(),
                     [](const Problem& a, const Problem& b) { return a.line < b.line; });
    return r;
}

}  // namespace

namespace {

// Reads in to its end into scan, r.bytes on from where in stands; at the
// start of the file, a byte-order mark is noted, and a file in UTF-16 only
// measured (false).
bool scan_stream(std::istream& in, LineScan& scan, Precheck& r, bool at_start, unsigned long long line_feeds = 0) {
    constexpr std::size_t kBlock = 1 << 20;
    const std::unique_ptr<char[]> buf(new char[kBlock]);  // only what is read is looked at
    // False when resuming inside the file, where the same bytes would be data and not a byte-order
    // mark.
    bool first = at_start;
    char last = '\n';  // what the lines taken before, if any, ended with
    // The last, short read puts the stream in a failed state but still delivers gcount() bytes;
    // they are handled before the loop ends.
    while (in) {
        in.read(buf.get(), kBlock);
        std::size_t n = static_cast<std::size_t>(in.gcount());
        if (n == 0) break;
        for (const char* p = buf.get(); (p = static_cast<const char*>(std::memchr(p, '\n', buf.get() + n - p))); ++p)
            ++line_feeds;
        last = buf[n - 1];
        std::size_t skip = 0;
        if (first) {
            first = false;
            // Bytes past the end of the block read as 0, so a file of one or two bytes matches no
            // mark it does not hold in full.
            const auto b = [&](std::size_t i) { return i < n ? static_cast<unsigned char>(buf[i]) : 0u; };
            if ((b(0) == 0xFF && b(1) == 0xFE) || (b(0) == 0xFE && b(1) == 0xFF)) {
                r.problems.push_back({1, "the file is saved as UTF-16 (\"Unicode\") text",
                                      "save it as CSV (comma delimited) or plain text"});
                r.meaningless = true;
                // The rest is read for its length alone. The result is complete as it stands, so
                // callers must not pass it to conclude after the false returned here.
                r.bytes = n;
                while (in.read(buf.get(), kBlock) || in.gcount()) r.bytes += static_cast<std::size_t>(in.gcount());
                r.keep_bytes = r.bytes;
                return false;
            }
            if (b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) {
                note_byte_order_mark(r);
                skip = r.bom_bytes;
            }
        }
        // The offset handed over counts from the start of the file, mark included, so that the
        // scan's keep_bytes can be compared with positions in the file itself.
        scan.feed(buf.get() + skip, n - skip, r.bytes + skip);
        r.bytes += n;
    }
    scan.finish(r.bytes);
    // A last line without a line feed counts too: "a\nb" has one line feed and two lines, "a\nb\n"
    // has two of each. Nothing read leaves last as a line feed and adds no line.
    r.file_lines = line_feeds + (last != '\n');
    return true;
}

}  // namespace

// The exact scan from start to end, so in must stand at the start of the file.
Precheck precheck(std::istream& in, std::optional<Program> program, std::optional<Layout> layout) {
    Precheck r;
    LineScan scan;
    if (!scan_stream(in, scan, r, true)) return r;
    return conclude(std::move(r), scan.facts(), program, layout);
}

// The other options keep their defaults, so neither line marks nor the look for unprintable bytes
// is asked for.
Precheck precheck_file(const std::filesystem::path& path, std::istream& in, std::optional<Program> program,
                       std::optional<Layout> layout, unsigned threads) {
    PlainScanOptions options;
    options.threads = threads;
    return precheck_file(path, in, program, layout, options);
}

Precheck precheck_file(const std::filesystem::path& path, std::istream& in, std::optional<Program> program,
                       std::optional<Layout> layout, const PlainScanOptions& options) {
    PlainScan plain = scan_plain_file(path, options);
    // Called before any of the returns below, so the callback runs once whatever the outcome. The
    // marks are moved out and must not be used after this.
    if (options.marked) options.marked(std::move(plain.marks));
    Precheck r;
    // The block scan read through descriptors of its own, so in has not moved and can still be
    // read from the start.
    if (plain.outcome == PlainScan::Outcome::left) return precheck(in, program, layout);
    if (plain.outcome == PlainScan::Outcome::unreadable) {
        r.unreadable = true;
        return r;
    }
    // Noted here for both remaining outcomes: a resumed scan starts past the mark and does not
    // look for it.
    if (plain.bom_bytes) note_byte_order_mark(r);
    // The scan takes over the facts and the record type of the lines already taken, so line
    // numbers run on and a record of the other type is still noticed.
    if (plain.outcome == PlainScan::Outcome::part) {
        // The exact scan goes on from the first line the block scan did not take.
        LineScan scan(plain.facts, plain.first_type);
        // seekg does nothing on a stream in a failed state, so any earlier failure is cleared
        // first.
        in.clear();
        in.seekg(static_cast<std::streamoff>(plain.resume_at));
        r.bytes = plain.resume_at;
        scan_stream(in, scan, r, false, plain.facts.lines);  // each of those lines ends in a line feed
        return conclude(std::move(r), scan.facts(), program, layout);
    }
    r.bytes = plain.bytes;
    // A file taken whole has no blank lines, so its lines with text are all its lines, the last
    // one counted with or without a line feed. The one added for a lone mark agrees with
    // scan_stream, which sees a last byte that is no line feed.
    r.file_lines = plain.facts.lines + (plain.facts.lines == 0 && plain.bytes > 0);  // a byte-order mark alone
    r.printable = plain.printable;
    return conclude(std::move(r), plain.facts, program, layout);
}

namespace {

// 64 KiB, the size of the head and of the tail that precheck_start reads.
constexpr std::size_t kStart = 1 << 16;

// out is cut to what was really read. Reaching the end of the file early is no failure; only a
// read error gives false.
bool read_part(int fd, std::uintmax_t at, std::size_t n, std::string& out) {
    out.resize(n);
    std::size_t got = 0;
    const bool read = read_at(fd, out.data(), n, at, got);
    out.resize(got);
    return read;
}

// The last line holds more than spaces, and no line end near it is a
// carriage return alone.
bool plain_end(std::string_view tail) {
    // A carriage return as the very last byte also fails, as no line feed follows it.
    for (std::size_t at = tail.find('\r'); at != std::string_view::npos; at = tail.find('\r', at + 1))
        if (at + 1 == tail.size() || tail[at + 1] != '\n') return false;
    // Takes off one line end at most, so a blank last line stays visible: "x\n\n" becomes "x\n",
    // whose last line is empty, and the result is false.
    if (!tail.empty() && tail.back() == '\n') tail.remove_suffix(1);
    if (!tail.empty() && tail.back() == '\r') tail.remove_suffix(1);
    const std::size_t end = tail.find_last_of('\n');
    const std::string_view last = end == std::string_view::npos ? tail : tail.substr(end + 1);
    return last.find_first_not_of(" \t\v\f") != std::string_view::npos;
}

}  // namespace

// Gives a first verdict from the head and tail alone, so that a run can begin before the whole
// file is checked. No value means that this is not enough to go by and the whole check has to
// decide. A value describes only the head; same_run must confirm it afterwards.
std::optional<Precheck> precheck_start(const std::filesystem::path& path, std::optional<Program> program,
                                       std::optional<Layout> layout) {
    const DataFile file(path);
    struct stat st {};
    // Only files over 1 MiB (16 * 64 KiB) go on, which also keeps size - kStart below from
    // wrapping.
    if (file.fd() < 0 || ::fstat(file.fd(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uintmax_t>(st.st_size) <= 16 * kStart)
        return std::nullopt;  // a small file is checked whole before its run in no time
    const std::uintmax_t size = static_cast<std::uintmax_t>(st.st_size);
    std::string head, tail;
    if (!read_part(file.fd(), 0, kStart, head) || !read_part(file.fd(), size - kStart, kStart, tail)) {
        Precheck r;
        r.unreadable = true;
        return r;
    }
    if (!plain_end(tail)) return std::nullopt;
    const unsigned char first = head.empty() ? 0 : static_cast<unsigned char>(head[0]);
    // One byte is enough: no record type or title starts with these, and the whole check tells the
    // cases apart.
    if (first == 0xEF || first == 0xFF || first == 0xFE) return std::nullopt;  // a byte-order mark, or UTF-16
    // The head as a file of its own, less its last line, which it may cut.
    head.resize(head.find_last_of('\n') + 1);
    // A head without any line feed is now empty, since npos + 1 is 0. It captures nothing and ends
    // in no value below.
    LineScan scan;
    scan.feed(head.data(), head.size(), 0);
    scan.finish(head.size());
    // detect may need the second line to tell titles from a record, and with one line its answer
    // could differ from that for the whole file.
    if (scan.facts().captured < 2) return std::nullopt;  // what the first two lines are decides
    Precheck r;
    // The head's size, not the file's, so byte and line counts in the result must not be used for
    // the whole file.
    r.bytes = head.size();
    Precheck start = conclude(std::move(r), scan.facts(), program, layout);
    // Other problems, such as dropped zeros, do not hinder a start and are returned with it.
    if (start.meaningless || !start.program || !start.layout || start.needs_copy()) return std::nullopt;
    return start;
}

// Whether a run begun on the early verdict still holds once the whole file is checked. Only what
// steers the run is compared; problems and counts may differ, since start knows the head alone.
bool same_run(const Precheck& start, const Precheck& whole) {
    return !whole.unreadable && !whole.meaningless && !whole.needs_copy() && whole.program == start.program &&
           whole.layout == start.layout && whole.header_line == start.header_line;
}

// Copies the first keep_bytes bytes without the byte-order mark and, if asked for, with line ends
// converted. in must stand at the start of the file, as at counts from 0. A titles line is copied
// and counted like any other. Returns the number of lines written, or no value on failure.
std::optional<unsigned long long> write_clean_copy(std::istream& in, std::ostream& out, const Precheck& checked) {
    // The copy's lines, counted as it is written, so that nothing reads it again to count them.
    unsigned long long line_feeds = 0;
    char last = '\n';
    // Every write goes through here, so that the count and last describe the copy and not the
    // source. An empty range has to return early, since to[-1] would lie outside it.
    const auto put = [&](const char* from, const char* to) {
        if (from == to) return;
        for (const char* q = from; (q = static_cast<const char*>(std::memchr(q, '\n', static_cast<std::size_t>(to - q))));
             ++q)
            ++line_feeds;
        last = to[-1];
        out.write(from, to - from);
    };
    constexpr std::size_t kBlock = 1 << 20;
    const std::unique_ptr<char[]> buf(new char[kBlock]);
    std::string piece;
    std::uintmax_t at = 0;
    bool pending_cr = false;  // a block ended in a carriage return
    while (at < checked.keep_bytes && in) {
        // Never reads past keep_bytes, which is how the blank lines at the end are left out.
        const std::uintmax_t want = std::min<std::uintmax_t>(kBlock, checked.keep_bytes - at);
        in.read(buf.get(), static_cast<std::streamsize>(want));
        const std::size_t n = static_cast<std::size_t>(in.gcount());
        if (n == 0) break;
        const char* p = buf.get();
        const char* const end = p + n;
        // Skips only the part of the mark that lies in this block, so a first read shorter than
        // the mark is handled too.
        if (at < checked.bom_bytes) p += std::min<std::uintmax_t>(n, checked.bom_bytes - at);
        at += n;
        if (!checked.convert_line_ends) {
            put(p, end);
            continue;
        }
        // Each carriage return, alone or before a line feed, becomes one line feed.
        piece.clear();
        // Settles a carriage return from the end of the block before. "a\r" followed by "\nb"
        // writes "a", then one line feed for the pair, then "b". If nothing of this block is left
        // to look at, the question stays open for the next one.
        if (pending_cr && p < end) {
            pending_cr = false;
            piece.push_back('\n');
            if (*p == '\n') ++p;
        }
        while (p < end) {
            const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)));
            if (!cr) {
                piece.append(p, end);
                break;
            }
            piece.append(p, cr);
            // Whether a line feed follows cannot be seen yet, so nothing is written for this one
            // now. The check also keeps cr[1] below inside the block.
            if (cr + 1 == end) {
                pending_cr = true;
                break;
            }
            piece.push_back('\n');
            p = cr + (cr[1] == '\n' ? 2 : 1);
        }
        put(piece.data(), piece.data() + piece.size());
    }
    // The last byte kept was a carriage return, and no further block will settle it.
    if (pending_cr) {
        const char lf = '\n';
        put(&lf, &lf + 1);
    }
    // Fewer bytes than were checked means the input ended early or failed. flush also reports
    // earlier failed writes, as the stream keeps its error state.
    if (at != checked.keep_bytes || !out.flush()) return std::nullopt;
    return line_feeds + (last != '\n');  // a last line without a line feed
}

}  // namespace vr
