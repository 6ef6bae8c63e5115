/*
 * Converts rule texts between a line-based source and a binary table. parse_source splits the
 * source into lines and has parse_line check each entry, while encode writes the count, then the
 * rule numbers, then the fixed-size texts. decode reads that layout back, and to_source prints
 * entries as lines again. Entries keep their order throughout.
 */
#include "short_text_file.hpp"

#include <set>

namespace ruletext {
namespace {

// Highest byte first: 258 is written as 00 00 01 02.
void put_big_endian(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char((value >> shift) & 0xFF));
}

uint32_t get_big_endian(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    // The cast to uint8_t keeps a byte of 0x80 or more from being sign-extended over the higher
    // bytes.
    for (size_t i = 0; i < 4; ++i) value = (value << 8) | uint8_t(bytes[at + i]);
    return value;
}

// Parses one non-comment line; returns the reason it is bad, or "".
std::string parse_line(const std::string& line, Entry& entry) {
    size_t digits = 0;
    uint64_t value = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') {
        value = value * 10 + uint64_t(line[digits] - '0');
        // Checked at each digit, so value stays far below the 64-bit limit however long the number
        // is.
        if (value > 0xFFFFFFFFull) return "rule number too large";
        ++digits;
    }
    if (digits == 0) return "expected a decimal rule number";
    if (digits == line.size() || line[digits] != ' ') return "expected one space after the rule number";
    // Only one space is the separator; further spaces belong to the text, which may also be empty.
    std::string text = line.substr(digits + 1);
    if (text.size() > kTextSize) return "text longer than 32 characters";
    for (char c : text)
        if (uint8_t(c) < 32 || uint8_t(c) > 126) return "text holds a character that is not printable";
    entry = Entry{uint32_t(value), text};
    return "";
}

}  // namespace

bool parse_source(const std::string& source, std::vector<Entry>& entries, std::string& error) {
    entries.clear();
    std::set<uint32_t> seen;
    size_t pos = 0;
    // number counts comments and blank lines too, so an error names the line as an editor shows
    // it.
    for (unsigned long number = 1; pos < source.size(); ++number) {
        size_t end = source.find('\n', pos);
        if (end == std::string::npos) end = source.size();
        std::string line = source.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        Entry entry;
        std::string why = parse_line(line, entry);
        // Duplicates are compared by value, so 7 and 007 are the same rule.
        if (why.empty() && !seen.insert(entry.rule).second) why = "rule " + std::to_string(entry.rule) + " given twice";
        if (!why.empty()) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
        entries.push_back(entry);
    }
    return true;
}

std::string encode(const std::vector<Entry>& entries) {
    std::string out;
    put_big_endian(out, uint32_t(entries.size()));
    for (const Entry& e : entries) put_big_endian(out, e.rule);
    for (const Entry& e : entries) {
        std::string text = e.text.substr(0, kTextSize);
        // A shorter text is filled with NULs to 32 bytes, which lets decode find text k by
        // multiplication.
        text.resize(kTextSize, '\0');
        out += text;
    }
    return out;
}

bool decode(const std::string& bytes, std::vector<Entry>& entries, std::string& error) {
    entries.clear();
    if (bytes.size() < 4) {
        error = "truncated: no count";
        return false;
    }
    // Held in 64 bits so that the size computed from the largest 32-bit count cannot wrap around.
    uint64_t count = get_big_endian(bytes, 0);
    if (bytes.size() < 4 + count * (4 + kTextSize)) {
        error = "truncated: shorter than its count of " + std::to_string(count) + " texts";
        return false;
    }
    // With two entries the numbers lie at 4 and 8, the texts at 12 and 44, and the file needs 76
    // bytes.
    size_t texts = size_t(4 + 4 * count);
    for (size_t k = 0; k < count; ++k) {
        std::string text = bytes.substr(texts + kTextSize * k, kTextSize);
        // A text that fills all 32 bytes has no NUL and is kept whole.
        size_t nul = text.find('\0');
        if (nul != std::string::npos) text.resize(nul);
        entries.push_back(Entry{get_big_endian(bytes, 4 + 4 * k), text});
    }
    return true;
}

std::string to_source(const std::vector<Entry>& entries) {
    std::string out;
    for (const Entry& e : entries) out += std::to_string(e.rule) + " " + e.text + "\n";
    return out;
}

}  // namespace ruletext
