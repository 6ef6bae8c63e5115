/*
 * Formats breaches as text, CSV or JSON, and tallies them by rule and severity. Each breach
 * formatter first works out an upper bound for its output, then gives write_at_end a lambda that
 * chains the put functions, each returning the position just after what it wrote. None of those
 * functions checks for room, so a bound must grow whenever a longer literal or another value is
 * added to its line. The formatters append to the caller's string and keep nothing between calls;
 * the running state is in RuleCounts and in the CodeRules passed to text_breach.
 */
#include "breach_lines.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "text_escape.hpp"
#include "word_scan.hpp"

namespace vr {
namespace {

namespace words = runfiles::words;

// Bytes as a JSON string, made UTF-8 as the report tool makes them (other
// bytes read as Latin-1).
void json_text(std::string& out, std::string_view raw) {
    // json_string passes bytes of 0x80 and above through unchanged, so a text holding them must go
    // through valid_utf8 first or the output might not be UTF-8.
    if (!words::any(raw, words::JsonEscapeOrHigh{}))
        out.append(1, '"').append(raw).append(1, '"');
    else if (!words::any(raw, words::High{}))
        json_string(out, raw);
    else
        json_string(out, report::valid_utf8(raw));
}

// What write puts at the pointer it is given, at most `most` bytes, added
// to out: a line is made in place rather than by many appends.
template <class Write>
void write_at_end(std::string& out, std::size_t most, Write write) {
    // The resize may move the buffer, so nothing that write reads may be a view into out, and the
    // pointer is taken only afterwards.
    const std::size_t old = out.size();
    out.resize(old + most);
    char* const begin = out.data() + old;
    // Cuts off the unused part of the bound. With 5 bytes before, a bound of 40 and 12 written,
    // the string ends at 17.
    out.resize(old + static_cast<std::size_t>(write(begin) - begin));
}

char* put(char* p, std::string_view s) {
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!s.empty()) std::memcpy(p, s.data(), s.size());
    return p + s.size();
}

// The largest 64-bit value, 18446744073709551615, has 20 digits.
constexpr std::size_t kMostDigits = 20;

// Each line has four figures, nearly always of fewer than nine digits:
// those are written two digits at a time, the rest by to_chars.
char* put_number(char* p, unsigned long long n) {
    if (n >= 100000000) return std::to_chars(p, p + kMostDigits, n).ptr;
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    auto v = static_cast<unsigned>(n);
    // The length is needed first because the digits are filled in from the right. Zero counts as
    // one digit.
    const std::size_t digits = v < 10 ? 1 : v < 100 ? 2 : v < 1000 ? 3 : v < 10000 ? 4 : v < 100000 ? 5
                             : v < 1000000 ? 6 : v < 10000000 ? 7 : 8;
    char* const end = p + digits;
    char* at = end;
    // For 12345, five digits: 45 goes to the last two places, leaving 123, then 23 before it,
    // leaving 1, which is written alone below.
    for (; v >= 100; v /= 100) {
        at -= 2;
        std::memcpy(at, kPairs + 2 * (v % 100), 2);
    }
    if (v >= 10)
        std::memcpy(at - 2, kPairs + 2 * v, 2);
    else
        at[-1] = static_cast<char>('0' + v);
    return end;
}

// At least two digits, as a field's number is shown.
char* put_two_digits(char* p, unsigned n) {
    // 7 becomes 07 and 0 becomes 00, while 123 stays as it is. The zero goes only before a single
    // digit, so the result is never longer than kMostDigits.
    if (n < 10) *p++ = '0';
    return put_number(p, n);
}

// At most four bytes for each of s.
char* put_visible_at(char* p, std::string_view s) {
    if (!words::any(s, words::Control{})) return put(p, s);
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // Bytes of 128 and above pass unchanged, so UTF-8 letters stay readable. An escape byte,
        // 27, becomes the four characters \x1B.
        if (c >= 32 && c != 127) {
            *p++ = ch;
            continue;
        }
        *p++ = '\\';
        *p++ = 'x';
        *p++ = kHex[c >> 4];
        *p++ = kHex[c & 15];
    }
    return p;
}

// Quoted, its quotes doubled: at most two bytes for each of s, and two.
char* put_csv_at(char* p, std::string_view s) {
    *p++ = '"';
    if (!words::any(s, words::Equal{'"'})) {
        p = put(p, s);
    } else {
        for (const char c : s) {
            if (c == '"') *p++ = '"';
            *p++ = c;
        }
    }
    *p++ = '"';
    return p;
}

// A text as json_text writes it: one without escapes as it is, the others
// escaped apart first.
struct JsonPart {
    // A view of the caller's text, which must outlive this object.
    std::string_view plain;
    std::string escaped;
    explicit JsonPart(std::string_view raw) {
        if (words::any(raw, words::JsonEscapeOrHigh{}))
            json_text(escaped, raw);
        else
            plain = raw;
    }
    // An empty escaped means the plain case, since json_text writes at least the two quotes. Those
    // quotes are already in escaped but are added by put_at for plain, hence the 2.
    std::size_t most() const { return escaped.empty() ? plain.size() + 2 : escaped.size(); }
    char* put_at(char* p) const {
        if (!escaped.empty()) return put(p, escaped);
        *p++ = '"';
        p = put(p, plain);
        *p++ = '"';
        return p;
    }
};

}  // namespace

void put_csv_field(std::string& out, std::string_view s) {
    write_at_end(out, 2 * s.size() + 2, [&](char* p) { return put_csv_at(p, s); });
}

void append_number(std::string& out, unsigned long long n) {
    char buf[kMostDigits];
    out.append(buf, static_cast<std::size_t>(put_number(buf, n) - buf));
}

void append_two_digits(std::string& out, unsigned n) {
    char buf[kMostDigits];
    out.append(buf, static_cast<std::size_t>(put_two_digits(buf, n) - buf));
}

void put_visible(std::string& out, std::string_view s) {
    write_at_end(out, 4 * s.size(), [&](char* p) { return put_visible_at(p, s); });
}

void RuleCounts::add(const runfiles::ErrorLine& b) {
    // The lowest bit holds the severity, so one rule can have two counts: rule 12 gives key 24 as
    // an error and 25 as a warning.
    const std::uint64_t key = (static_cast<std::uint64_t>(b.rule) << 1) | (b.warning() ? 1 : 0);
    // The value is the place the new hit will take in hits_, so the push_back must follow at once
    // when the key was added. Field and name stay those of the first breach with this key.
    auto [it, added] = index_.try_emplace(key, hits_.size());
    if (added) hits_.push_back({b.rule, b.field, b.field_name, b.warning(), 0, {}});
    ++hits_[it->second].count;
}

void RuleCounts::add(const RuleCounts& later) {
    // Merging pieces in file order keeps the field and name of the earliest breach, as one pass
    // over the whole file would.
    for (const runfiles::RuleHit& h : later.hits_) {
        const std::uint64_t key = (static_cast<std::uint64_t>(h.rule) << 1) | (h.warning ? 1 : 0);
        auto [it, added] = index_.try_emplace(key, hits_.size());
        if (added)
            hits_.push_back(h);
        else
            hits_[it->second].count += h.count;
    }
}

std::vector<runfiles::RuleHit> RuleCounts::largest() const {
    std::vector<runfiles::RuleHit> by_key = hits_;
    // hits_ is in order of first appearance, so this sort settles the ties that the stable sort by
    // count then preserves. Rules 7 and 5 with 3 hits and rule 9 with 8 come out as 9, 5, 7; for
    // one rule, errors precede warnings on a tie.
    std::sort(by_key.begin(), by_key.end(),
              [](const auto& a, const auto& b) { return std::pair(a.rule, a.warning) < std::pair(b.rule, b.warning); });
    std::stable_sort(by_key.begin(), by_key.end(), [](const auto& a, const auto& b) { return a.count > b.count; });
    return by_key;
}

void text_breach(std::string& line, const std::string& name, const runfiles::ErrorLine& b, unsigned long column,
                 const CodeLists* lists, CodeRules& rules) {
    // Visible text may take four bytes for one, the four numbers 20 digits each, and the fixed
    // characters come to 27 at most, within the 32.
    const std::size_t most = name.size() + b.field_name.size() + 4 * (b.text.size() + b.data.size()) +
                             4 * kMostDigits + 32;
    write_at_end(line, most, [&](char* p) {
        p = put(p, name);
        *p++ = ':';
        p = put_number(p, b.line);
        *p++ = ':';
        p = put_number(p, column);
        p = put(p, b.warning() ? ": warning: " : ": error: ");
        p = put(p, b.field_name);
        p = put(p, " (");
        p = put_two_digits(p, b.field);
        p = put(p, ") rule ");
        p = put_number(p, b.rule);
        p = put(p, ": ");
        p = put_visible_at(p, b.text);
        p = put(p, " [");
        p = put_visible_at(p, b.data);
        *p++ = ']';
        return p;
    });
    // Appended after write_at_end because its length is not part of the bound, and before the
    // newline so that it stays on the breach's line.
    if (lists && rules.asks(b.rule, b.text)) lists->append_missing(line, b.field_name, b.data);
    line.append(1, '\n');
}

void csv_breach(std::string& row, const std::string& file, const runfiles::ErrorLine& b) {
    // The factor 2 covers doubled quotes. The fixed characters, with the quotes around the four
    // texts, come to 41 at most.
    const std::size_t most =
        2 * (file.size() + b.field_name.size() + b.text.size() + b.data.size()) + 3 * kMostDigits + 64;
    write_at_end(row, most, [&](char* p) {
        p = put_csv_at(p, file);
        p = put(p, ",\"");
        p = put_number(p, b.line);
        p = put(p, "\",\"breach\",");
        p = put_csv_at(p, b.field_name);
        p = put(p, ",\"");
        p = put_number(p, b.field);
        p = put(p, "\",\"");
        p = put_number(p, b.rule);
        p = put(p, b.warning() ? "\",\"warning\"," : "\",\"error\",");
        p = put_csv_at(p, b.text);
        *p++ = ',';
        p = put_csv_at(p, b.data);
        return put(p, "\r\n");
    });
}

void json_string(std::string& out, std::string_view s) {
    out += '"';
    // Start of the stretch not yet copied. Ordinary characters are appended in whole stretches
    // when an escape or the end is reached: for a"b, first a, then the escaped quote, then b.
    std::size_t from = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20) continue;
        out.append(s.data() + from, i - from);
        from = i + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default: {
                static constexpr char kHex[] = "0123456789abcdef";
                const unsigned char u = static_cast<unsigned char>(c);
                const char escaped[6] = {'\\', 'u', '0', '0', kHex[u >> 4], kHex[u & 15]};
                out.append(escaped, 6);
            }
        }
    }
    out.append(s.data() + from, s.size() - from);
    out += '"';
}


void json_breach(std::string& text, const std::string&, const runfiles::ErrorLine& b) {
    // The texts are escaped before the bound is taken, because the length of an escaped text is
    // known only once it is made.
    const JsonPart field(b.field_name), said(b.text), value(b.data);
    write_at_end(text, field.most() + said.most() + value.most() + 3 * kMostDigits + 256, [&](char* p) {
        // The leading comma must be exactly one byte and come first, since JsonCarry removes it
        // from the first breach by dropping one character.
        p = put(p, ",\n        {\n          \"line\": ");
        p = put_number(p, b.line);
        p = put(p, ",\n          \"field\": ");
        p = field.put_at(p);
        p = put(p, ",\n          \"field_number\": ");
        p = put_number(p, b.field);
        p = put(p, ",\n          \"rule\": ");
        p = put_number(p, b.rule);
        p = put(p, b.warning() ? ",\n          \"severity\": \"warning\"" : ",\n          \"severity\": \"error\"");
        p = put(p, ",\n          \"text\": ");
        p = said.put_at(p);
        p = put(p, ",\n          \"value\": ");
        p = value.put_at(p);
        return put(p, "\n        }");
    });
}

}  // namespace vr
