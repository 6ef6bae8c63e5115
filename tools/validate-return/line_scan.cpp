/*
 * Collects facts about a data file's lines in one pass over its bytes, without holding the file in
 * memory. Blocks go to feed in file order, each with its offset in the file, and finish closes a
 * last line that has no line end. A line may span blocks, so its head, length, quote count and a
 * pending carriage return live in the object until end_line sorts the line as blank, without
 * values or a record, and resets them. Only record lines are then checked for their type, dropped
 * zeros and quotes left open.
 */
#include "line_scan.hpp"

#include <algorithm>
#include <cstring>

#include "field_columns.hpp"

namespace vr {
namespace {

// The count goes on past the cap, so it tells the total while the list holds only the first
// kNamedLines items.
template <class T>
void note(std::vector<T>& list, unsigned long& count, T item) {
    if (count++ < ScanFacts::kNamedLines) list.push_back(item);
}

}  // namespace

std::optional<Program> program_of(std::string_view code) {
    // Five digits: 93, any digit, then 42 or 41.
    if (code.size() != 5 || code[0] != '9' || code[1] != '3' || code[2] < '0' || code[2] > '9' || code[3] != '4')
        return std::nullopt;
    if (code[4] == '2') return Program::contract;
    if (code[4] == '1') return Program::staff;
    return std::nullopt;
}

// Only the first five characters after an optional quote decide: both 93042 and "93042" at the
// start of a line give contract. A shorter head gives nothing.
std::optional<Program> record_type(std::string_view head) {
    if (!head.empty() && head[0] == '"') head.remove_prefix(1);
    return program_of(head.substr(0, 5));
}

namespace {

struct Identifiers {
    unsigned field[2];  // INSTID, STAFFID
    unsigned width[2];
};

Identifiers identifiers(Program type) {
    const unsigned inst = field_number(type, "INSTID"), staff = field_number(type, "STAFFID");
    return {{inst, staff}, {field_width(type, inst), field_width(type, staff)}};
}

}  // namespace

// A value made only of digits but shorter than its field is taken to have lost leading zeros: in a
// field of width 4, 123 is counted, while 0123 and 12A are not. Empty values are passed over, and
// a line without commas leaves the loop at once.
void look_for_dropped_zeros(std::string_view head, Program type, unsigned long line,
                            std::array<ScanFacts::Dropped, 2>& dropped) {
    static const Identifiers kIds[2] = {identifiers(Program::contract), identifiers(Program::staff)};
    const Identifiers& ids = kIds[type == Program::contract ? 0 : 1];
    std::size_t from = 0;
    unsigned field = 1;
    // Up to the comma after STAFFID; the head may end inside a value, which is then not told.
    // From comma to comma: every line of the file comes here.
    for (std::size_t to; field <= ids.field[1] && (to = head.find(',', from)) != std::string_view::npos;) {
        const int which = field == ids.field[0] ? 0 : field == ids.field[1] ? 1 : -1;
        if (which >= 0) {
            std::string_view value = head.substr(from, to - from);
            if (!value.empty() && value.front() == '"' && value.size() >= 2 && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            if (!value.empty() && value.size() < ids.width[which] &&
                std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
                ScanFacts::Dropped& d = dropped[static_cast<std::size_t>(which)];
                // The first find stores its line and value and sets the count back to 1; later
                // ones only raise the count, so the example stays the first.
                if (d.count++ == 0) d = {line, field, std::string(value), 1};
            }
        }
        from = to + 1;
        ++field;
    }
}

// A carriage return that ended the previous block forces the slower path even when this block has
// none, because its first byte decides whether that line ended in CR LF or in a bare CR.
void LineScan::feed(const char* data, std::size_t n, std::uintmax_t base) {
    // Most blocks hold neither carriage returns nor NUL bytes: their lines
    // are found by memchr alone.
    if (pending_cr_ || std::memchr(data, '\r', n) || std::memchr(data, '\0', n)) {
        // The text between line ends and NUL bytes is taken a run at a time.
        for (std::size_t i = 0; i < n;) {
            std::size_t run = i;
            if (!pending_cr_) {
                while (run < n && data[run] != '\r' && data[run] != '\n' && data[run] != '\0') ++run;
            }
            if (run == i) {
                take(data[i], base + i);
                ++i;
            } else {
                take_text(data + i, run - i);
                i = run;
            }
        }
        return;
    }
    const char* const end = data + n;
    for (const char* p = data; p < end;) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const char* stop = nl ? nl : end;
        take_text(p, static_cast<std::size_t>(stop - p));
        if (!nl) break;
        // The offset passed is the one just past the line feed: with base 100 and the line feed at
        // index 4, it is 105.
        end_line(base + static_cast<std::uintmax_t>(nl - data) + 1, false);
        p = nl + 1;
    }
}

void LineScan::finish(std::uintmax_t end) {
    if (pending_cr_)
        end_line(end, true);
    else if (length_ > 0)
        end_line(end, false);
}

// A carriage return is held until the next byte is known. In a, CR, LF the line ends once, at
// offset 3. In a, CR, b it ends bare at offset 2, and b then goes on below as the first character
// of the next line.
void LineScan::take(char c, std::uintmax_t at) {
    if (pending_cr_) {
        pending_cr_ = false;
        if (c == '\n') {
            end_line(at + 1, false);
            return;
        }
        end_line(at, true);
    }
    if (c == '\r') {
        pending_cr_ = true;
    } else if (c == '\n') {
        end_line(at + 1, false);
    } else {
        if (c == '\0') ++facts_.nul_bytes;
        take_text(&c, 1);
    }
}

// Characters of a line that are not line ends.
void LineScan::take_text(const char* text, std::size_t n) {
    if (head_.size() < ScanFacts::kHead) head_.append(text, std::min(n, ScanFacts::kHead - head_.size()));
    length_ += n;
    if (blank_) {
        for (std::size_t i = 0; i < n && blank_; ++i)
            blank_ = text[i] == ' ' || text[i] == '\t' || text[i] == '\v' || text[i] == '\f';
    }
    // A spreadsheet's empty row: commas, perhaps with spaces or empty quotes.
    for (std::size_t i = 0; i < n && no_values_; ++i) {
        const char c = text[i];
        no_values_ = c == ',' || c == ' ' || c == '\t' || c == '"';
    }
    for (const char* q = text; (q = static_cast<const char*>(std::memchr(q, '"', n - static_cast<std::size_t>(q - text))));
         ++q)
        ++quotes_;
    if (facts_.captured < facts_.first.size() && text_.size() < ScanFacts::kCaptureMax)
        text_.append(text, std::min(n, ScanFacts::kCaptureMax - text_.size()));
}

void LineScan::look_at_record_line() {
    const std::optional<Program> type = record_type(head_);
    if (type && !first_type_) first_type_ = type;
    // The first record with a known type sets what the file is compared with; later records of the
    // other type are noted under their own line.
    if (type && first_type_ && *type != *first_type_)
        note(facts_.other_types, facts_.other_type_count, {facts_.lines, *type});
    if (type) look_for_dropped_zeros(head_, *type, facts_.lines, facts_.dropped);
    // An odd count opens a quoted value that the next line closes.
    if (quotes_ % 2) {
        // Only the opening line is noted: with quote counts 3 and then 1, the first line is listed
        // and the second closes the value.
        if (!in_cut_) note(facts_.cut_records, facts_.cut_record_count, facts_.lines);
        in_cut_ = !in_cut_;
    } else if (in_cut_ && quotes_ == 0) {
        // A line without quotes ends the wait for a closing one, so the next odd count is noted as
        // a new cut.
        in_cut_ = false;
    }
}

void LineScan::end_line(std::uintmax_t end, bool bare_cr_end) {
    ScanFacts& f = facts_;
    ++f.lines;
    if (bare_cr_end) {
        if (!f.bare_cr++) f.first_bare_cr_line = f.lines;
    } else if (end > 0) {
        ++f.line_feeds;
    }
    if (blank_) {
        // Empty rows only where a record follows; blank lines at the end are trimmed.
        if (blank_run_.size() < ScanFacts::kNamedLines)
            blank_run_.push_back({f.lines, length_ ? ScanFacts::RowKind::spaces : ScanFacts::RowKind::empty});
        ++blank_run_count_;
    } else {
        for (const ScanFacts::Row& row : blank_run_) note(f.empty_rows, f.empty_row_count, row);
        // note counted only the rows held in blank_run_; the rest of the run is added here. With a
        // cap of 20, a run of 50 blank lines gives 20 from note and 30 from this line.
        f.empty_row_count += blank_run_count_ - blank_run_.size();
        blank_run_.clear();
        blank_run_count_ = 0;
        if (no_values_)
            note(f.empty_rows, f.empty_row_count, {f.lines, ScanFacts::RowKind::commas});
        else
            look_at_record_line();
        f.last_text_line = f.lines;
        // Moves only on lines that are not blank, so after the last line it marks where trailing
        // blank lines begin. A row of commas still counts as text here.
        f.keep_bytes = end;
        if (f.captured < f.first.size()) f.first[f.captured++] = {f.lines, text_};
    }
    text_.clear();
    head_.clear();
    length_ = 0;
    quotes_ = 0;
    blank_ = no_values_ = true;
}

}  // namespace vr
