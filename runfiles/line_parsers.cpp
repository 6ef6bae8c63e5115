/*
 * Turns the text lines of error and summary files back into ErrorLine, SummaryRule and
 * SummaryField values. The line parsers carry an index, pos, from left to right through small
 * helpers that move it past what they match, and the first mismatch rejects the whole line. The
 * comma layout is read through views and copied into the caller's ErrorLine only at the end, while
 * the plain layout is cut at fixed columns. message_line_number instead searches free text for a
 * marker with a number after it.
 */
#include "line_parsers.hpp"

#include <cstdlib>

#include "word_scan.hpp"

namespace runfiles {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Reads at least min_digits digits at pos; advances pos.
std::optional<unsigned long> read_number(const std::string& s, std::size_t& pos, std::size_t min_digits) {
    std::size_t start = pos;
    unsigned long value = 0;
    while (pos < s.size() && is_digit(s[pos])) {
        if (pos - start >= 10) return std::nullopt;  // no figure the programs write is this long
        value = value * 10 + static_cast<unsigned long>(s[pos] - '0');
        ++pos;
    }
    // Here pos has already moved past the digits, so after a failure a caller must drop the line
    // or restart from a position of its own.
    if (pos - start < min_digits) return std::nullopt;
    return value;
}

// Leaves pos alone on a mismatch, so a caller can try another text at the same place. pos must not
// be beyond the end of s, or compare throws.
bool expect(const std::string& s, std::size_t& pos, const std::string& text) {
    if (s.compare(pos, text.size(), text) != 0) return false;
    pos += text.size();
    return true;
}

std::string trim_right(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Exactly the digits read_number takes, for a view.
bool view_number(std::string_view s, std::size_t& pos, std::size_t min_digits, unsigned long& value) {
    const std::size_t start = pos;
    value = 0;
    while (pos < s.size() && is_digit(s[pos])) {
        if (pos - start >= 10) return false;
        value = value * 10 + static_cast<unsigned long>(s[pos] - '0');
        ++pos;
    }
    return pos - start >= min_digits;
}

bool view_expect(std::string_view s, std::size_t& pos, std::string_view text) {
    // The first test keeps the unsigned subtraction in the second from wrapping round.
    if (pos > s.size() || s.size() - pos < text.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (s[pos + i] != text[i]) return false;
    }
    pos += text.size();
    return true;
}

bool is_ascii_name_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// The fixed part of a comma line. name is a view into that line and lasts no longer than its
// buffer; data_start is the index just after the "<".
struct Middle {
    unsigned long field = 0, rule = 0, severity = 0;
    std::string_view name;
    std::size_t data_start = 0;
};

// ",FFF,NAME,RRRRRR,SSSS,\"<" at pos.
bool match_comma_middle(std::string_view s, std::size_t pos, Middle& m) {
    if (!view_expect(s, pos, ",")) return false;
    if (!view_number(s, pos, 3, m.field) || !view_expect(s, pos, ",")) return false;
    const std::size_t name_start = pos;
    while (pos < s.size() && is_ascii_name_char(s[pos])) ++pos;
    if (pos == name_start) return false;
    m.name = s.substr(name_start, pos - name_start);
    if (!view_expect(s, pos, ",")) return false;
    if (!view_number(s, pos, 6, m.rule) || !view_expect(s, pos, ",")) return false;
    if (!view_number(s, pos, 4, m.severity) || !view_expect(s, pos, ",\"<")) return false;
    m.data_start = pos;
    return true;
}

}  // namespace

bool parse_comma_line(std::string_view line, bool contract, ErrorLine& out) {
    std::size_t pos = 0;
    unsigned long number = 0;
    // view_number takes 8 digits or more, so pos != 8 is what refuses a ninth.
    if (!view_number(line, pos, 8, number) || pos != 8 || !view_expect(line, pos, ",\"")) return false;
    const std::size_t left_start = pos;

    // The identifiers are short (16 and 20 characters), so the first middle
    // part that leaves a well-formed left side is the real one.
    for (std::size_t at = line.find(',', left_start); at != std::string_view::npos; at = line.find(',', at + 1)) {
        // A fresh Middle for each comma, since a failed match may have filled some of its fields.
        // In 00000012,"AB",002,INSTID,031546,0001,"<X>","Bad" the comma at 13 matches, which
        // leaves AB" on the left and data_start at 39.
        Middle m;
        if (!match_comma_middle(line, at, m)) continue;
        const std::string_view left = line.substr(left_start, at - left_start);
        std::string_view staff, contract_id;
        if (contract) {
            // The contract identifier has no quotes taken off: a left side of AB",C1 gives AB and
            // C1.
            const std::size_t split = left.find("\",");
            if (split == std::string_view::npos) continue;
            staff = left.substr(0, split);
            contract_id = left.substr(split + 2);
        } else {
            if (left.empty() || left.back() != '"') continue;
            staff = left.substr(0, left.size() - 1);
        }
        // The explanation is the program's own text, the data is not: the
        // last separator is the real one.
        if (line.size() < m.data_start + 4 || line.back() != '"') return false;
        // Stopping three short of the end keeps the reads at + 1 to at + 3 inside the line, and
        // the same value serves as "not found". In the example above the size is 48, none is 45
        // and sep is 40.
        const std::size_t none = line.size() - 3;
        const std::size_t sep = words::last_of(line, m.data_start, none, '>', [&](std::size_t at) {
            return line[at + 1] == '"' && line[at + 2] == ',' && line[at + 3] == '"';
        });
        if (sep == none) return false;
        // Nothing before this point writes to out, so a rejected line leaves it as it was.
        out.line = number;
        out.staff_id.assign(staff);
        if (contract) {
            // An identifier already there is kept and assigned over, so its buffer is used again.
            if (!out.contract_id) out.contract_id.emplace();
            out.contract_id->assign(contract_id);
        } else {
            out.contract_id.reset();
        }
        out.field = static_cast<unsigned>(m.field);
        out.field_name.assign(m.name);
        out.rule = m.rule;
        out.severity = static_cast<unsigned>(m.severity);
        out.data.assign(line.substr(m.data_start, sep - m.data_start));
        // Skips the four characters >"," and leaves off the closing quote: in the example, 3
        // characters from 44, "Bad".
        out.text.assign(line.substr(sep + 4, line.size() - 1 - (sep + 4)));
        return true;
    }
    return false;
}

std::optional<ErrorLine> parse_comma_line(const std::string& line, bool contract) {
    ErrorLine out;
    if (!parse_comma_line(std::string_view(line), contract, out)) return std::nullopt;
    return out;
}

std::optional<ErrorLine> parse_plain_line(const std::string& line, bool contract) {
    // Fixed columns up to the severity: line, staff (16), contract id (20).
    ErrorLine out;
    std::size_t pos = 0;
    auto number = read_number(line, pos, 8);
    if (!number || pos != 8 || !expect(line, pos, " ")) return std::nullopt;
    out.line = *number;
    // The length is tested before the separator is read. The staff column is 9 to 24 with its
    // space at 25, so pos moves on to 26.
    if (line.size() < pos + 17 || line[pos + 16] != ' ') return std::nullopt;
    out.staff_id = trim_right(line.substr(pos, 16));
    pos += 17;
    if (contract) {
        if (line.size() < pos + 21 || line[pos + 20] != ' ') return std::nullopt;
        // A blank column gives an empty identifier, not an absent one.
        out.contract_id = trim_right(line.substr(pos, 20));
        pos += 21;
    }
    auto field = read_number(line, pos, 3);
    if (!field || !expect(line, pos, " ") || line.size() < pos + 9 || line[pos + 8] != ' ') return std::nullopt;
    out.field = static_cast<unsigned>(*field);
    out.field_name = trim_right(line.substr(pos, 8));
    pos += 9;
    auto rule = read_number(line, pos, 6);
    if (!rule || !expect(line, pos, " ")) return std::nullopt;
    auto severity = read_number(line, pos, 4);
    if (!severity || !expect(line, pos, " ")) return std::nullopt;
    out.rule = *rule;
    out.severity = static_cast<unsigned>(*severity);

    // "<short text> <data>" and then two filler columns of spaces.
    static const std::string tail = ">" + std::string(24, ' ');
    // The length test comes first so that taking the tail's 25 characters from the size cannot
    // wrap, and it leaves room for " <" as well.
    if (line.size() < pos + 2 + tail.size() || line.compare(line.size() - tail.size(), tail.size(), tail) != 0)
        return std::nullopt;
    // The first " <" ends the text, so the data may hold another but the text may not. Neither is
    // trimmed, unlike the identifiers and the field name.
    std::size_t open = line.find(" <", pos);
    std::size_t end = line.size() - tail.size();
    if (open == std::string::npos || open + 2 > end) return std::nullopt;
    out.text = line.substr(pos, open - pos);
    out.data = line.substr(open + 2, end - (open + 2));
    return out;
}

std::optional<SummaryRule> parse_summary_rule(const std::string& line) {
    SummaryRule out;
    std::size_t pos = 0;
    if (!expect(line, pos, "Rule ")) return std::nullopt;
    auto rule = read_number(line, pos, 1);
    if (!rule) return std::nullopt;
    if (expect(line, pos, " (Warning) : ")) {
        out.warning = true;
    } else if (!expect(line, pos, " ( Error ) : ")) {
        return std::nullopt;
    }
    if (!expect(line, pos, "Count of Records = ")) return std::nullopt;
    auto count = read_number(line, pos, 1);
    // Anything after the count, even a space, rejects the line.
    if (!count || pos != line.size()) return std::nullopt;
    out.rule = *rule;
    out.count = *count;
    return out;
}

std::optional<SummaryField> parse_summary_field(const std::string& line) {
    std::size_t pos = 0;
    if (!expect(line, pos, "Field : ")) return std::nullopt;
    auto field = read_number(line, pos, 3);
    if (!field || !expect(line, pos, " ")) return std::nullopt;
    // The name is the rest of the line as it stands, trailing spaces included, and may be empty.
    return SummaryField{static_cast<unsigned>(*field), line.substr(pos)};
}

unsigned long message_line_number(const std::string& message) {
    // Every "Line " is tried before any "(ln= ", wherever they stand. "Line too long (ln= 7)" has
    // no digit after the first marker, so the second gives 7.
    for (const std::string marker : {"Line ", "(ln= "}) {
        std::size_t at = message.find(marker);
        while (at != std::string::npos) {
            std::size_t pos = at + marker.size();
            if (auto n = read_number(message, pos, 1)) return *n;
            at = message.find(marker, at + 1);
        }
    }
    return 0;
}

}  // namespace runfiles
