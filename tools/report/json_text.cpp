/*
 * Appends JSON piece by piece to a string the caller owns. One flag, after_value_, decides every
 * comma: separate() writes one before whatever follows a finished value, and values and end calls
 * set the flag. No stack of open containers is needed, since an ended container counts as a value
 * itself. Nothing checks the nesting, so callers must balance their calls and give each object
 * value a key.
 */
#include "json_text.hpp"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "word_scan.hpp"

namespace report {
namespace {

// Whether any of the eight bytes at p is one that quoting escapes: below
// 0x20, '"', '\\', or '<' in a script. Most values have none, and are
// looked at eight bytes a time.
bool escapes_in(const char* p, bool in_script) {
    namespace w = runfiles::words;
    const std::uint64_t word = w::load(p);
    return (w::below_space(word) | w::equal(word, '"') | w::equal(word, '\\') |
            (in_script ? w::equal(word, '<') : 0)) != 0;
}

}  // namespace

// Clearing the flag is what keeps a comma from following a key's colon or an opening bracket.
void JsonText::separate() {
    if (after_value_) out_ += ',';
    after_value_ = false;
}

JsonText& JsonText::object() {
    separate();
    out_ += '{';
    return *this;
}

JsonText& JsonText::end_object() {
    out_ += '}';
    after_value_ = true;
    return *this;
}

JsonText& JsonText::array() {
    separate();
    out_ += '[';
    return *this;
}

JsonText& JsonText::end_array() {
    out_ += ']';
    after_value_ = true;
    return *this;
}

JsonText& JsonText::key(std::string_view name) {
    separate();
    quoted(name);
    out_ += ':';
    return *this;
}

// Copies plain stretches whole, with from at the first byte not yet copied. For a"b, the quote at
// 1 appends a, sets from to 2 and writes the escape; the last append adds b.
void JsonText::quoted(std::string_view s) {
    out_ += '"';
    std::size_t from = 0, i = 0;
    while (i + 8 <= s.size() && !escapes_in(s.data() + i, in_script_)) i += 8;
    // Starts at the eight bytes that held a hit, or at a tail shorter than eight.
    for (; i < s.size(); ++i) {
        const char c = s[i];
        // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as below 0x20.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x20 && c != '"' && c != '\\' && !(c == '<' && in_script_)) continue;
        out_.append(s.data() + from, i - from);
        from = i + 1;
        switch (c) {
            case '"':
                out_ += "\\\"";
                break;
            case '\\':
                out_ += "\\\\";
                break;
            case '\b':
                out_ += "\\b";
                break;
            case '\f':
                out_ += "\\f";
                break;
            case '\n':
                out_ += "\\n";
                break;
            case '\r':
                out_ += "\\r";
                break;
            case '\t':
                out_ += "\\t";
                break;
            default: {
                static constexpr char kHex[] = "0123456789abcdef";
                const char escaped[6] = {'\\', 'u', '0', '0', kHex[u >> 4], kHex[u & 15]};
                out_.append(escaped, 6);
            }
        }
    }
    out_.append(s.data() + from, s.size() - from);
    out_ += '"';
}

JsonText& JsonText::value(std::string_view utf8) {
    separate();
    quoted(utf8);
    after_value_ = true;
    return *this;
}

JsonText& JsonText::value(const std::optional<std::string>& utf8) {
    return utf8 ? value(std::string_view(*utf8)) : value(nullptr);
}

// Neither quoted nor checked; the line spool passes its place marks through here, to be replaced
// by digits later.
JsonText& JsonText::raw(std::string_view text) {
    separate();
    out_.append(text);
    after_value_ = true;
    return *this;
}

JsonText& JsonText::value(unsigned long long n) {
    separate();
    // Room for any 64-bit number, at most 20 characters, so to_chars cannot run out.
    char buf[24];
    out_.append(buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, n).ptr - buf));
    after_value_ = true;
    return *this;
}

JsonText& JsonText::value(long long n) {
    separate();
    char buf[24];
    out_.append(buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, n).ptr - buf));
    after_value_ = true;
    return *this;
}

JsonText& JsonText::value(bool b) {
    separate();
    out_ += b ? "true" : "false";
    after_value_ = true;
    return *this;
}

JsonText& JsonText::value(std::nullptr_t) {
    separate();
    out_ += "null";
    after_value_ = true;
    return *this;
}

}  // namespace report
