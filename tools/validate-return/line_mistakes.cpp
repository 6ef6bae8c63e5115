/*
 * Explains a rejected line by matching the wording of the complaint and then searching the line
 * itself for the cause. A doubled quote is reported directly, while a byte of 0x80 or more goes to
 * the function that works out its character and a replacement. Offsets count bytes from 0 inside
 * the code and become columns from 1 in the result.
 */
#include "line_mistakes.hpp"

#include <cstdio>
#include <cstdlib>

namespace vr {
namespace {

// The letter without its accent, for U+00C0 to U+00FF.
constexpr const char* kPlainLatin1 = "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYTsaaaaaaaceeeeiiiidnooooo/ouuuuyty";

// The separator goes before each byte but the first: C3 A9 gives "0xC3 0xA9".
std::string hex_bytes(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%s0x%02X", out.empty() ? "" : " ", c);
        out += buf;
    }
    return out;
}

// Handles codes below 0x800, which covers the two-byte sequences decoded here; a larger code gives
// an empty string. For 0xE9 the bytes are 0xC0 | 3 = C3 and 0x80 | 0x29 = A9.
std::string utf8_of(unsigned code) {
    std::string out;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

// The value around text[at]: from the comma before it to the comma after.
std::string value_around(std::string_view text, std::size_t at) {
    std::size_t from = text.rfind(',', at);
    from = from == std::string_view::npos ? 0 : from + 1;
    std::size_t to = text.find(',', at);
    if (to == std::string_view::npos) to = text.size();
    // At most 30 bytes are quoted, to keep the message short.
    return std::string(text.substr(from, std::min<std::size_t>(to - from, 30)));
}

}  // namespace

Problem non_ascii_problem(std::string_view text, std::size_t at, unsigned long line) {
    const unsigned char b = static_cast<unsigned char>(text[at]);
    // The 0 used at the end of the line is no continuation byte, so a lead byte standing last is
    // not paired.
    const unsigned char next = at + 1 < text.size() ? static_cast<unsigned char>(text[at + 1]) : 0;
    Problem p{line, "", "", false, at + 1};
    const std::string where = "line " + std::to_string(line) + ", column " + std::to_string(at + 1);
    unsigned code = 0;
    std::string how;
    // UTF-8 has no valid lead byte below C2, and DF is the last that starts a two-byte character.
    // C3 A9 gives (3 << 6) | 0x29 = 0xE9.
    if (b >= 0xC2 && b <= 0xDF && next >= 0x80 && next <= 0xBF) {
        code = ((b & 0x1Fu) << 6) | (next & 0x3Fu);
        how = "the bytes " + hex_bytes(text.substr(at, 2)) + " are \"" + utf8_of(code) + "\" in UTF-8";
    } else if (b >= 0xA0) {
        code = b;
        how = "the byte " + hex_bytes(text.substr(at, 1)) + " is probably \"" + utf8_of(code) +
              "\" in Latin-1 (Windows-1252)";
    } else {
        // Bytes 0x80 to 0x9F differ between Latin-1 and Windows-1252, so no character is
        // suggested.
        how = "the byte " + hex_bytes(text.substr(at, 1)) + " is not a character the programs read";
    }
    p.text = where + ": " + how + "; the programs accept ASCII characters only";
    // The entries 'x' and '/' stand at the multiplication and division signs, which have no plain
    // letter and get the general advice, as do codes outside the table. 0xE9 is entry 41, an "e".
    if (code >= 0xC0 && code <= 0xFF && kPlainLatin1[code - 0xC0] != 'x' && kPlainLatin1[code - 0xC0] != '/')
        p.fix = "write \"" + std::string(1, kPlainLatin1[code - 0xC0]) + "\" in place of \"" + utf8_of(code) +
                "\", or save the file as plain ASCII text";
    else
        p.fix = "replace the character with plain ASCII text, or save the file as plain ASCII text";
    return p;
}

std::optional<Problem> name_structure_mistake(std::string_view text, unsigned long line, const std::string& message) {
    static const std::string illegal = "Illegal character (";
    if (message.find("Only -1 fields") != std::string::npos || message.find(illegal + "\")") != std::string::npos) {
        // A quote written twice inside a quoted value, as CSV writers escape one.
        for (std::size_t at = text.find("\"\""); at != std::string_view::npos; at = text.find("\"\"", at + 2)) {
            // A pair beside a comma or at either end of the line may be just an empty value. In
            // 5,"a""b",7 the pair at offset 4 lies between a and b, so column 5 is reported.
            const bool inside = at > 0 && text[at - 1] != ',' && at + 2 < text.size() && text[at + 2] != ',';
            if (!inside) continue;
            Problem p{line,
                      "line " + std::to_string(line) + " has a doubled quote in " + value_around(text, at) +
                          ", as CSV writes a quote inside a quoted value; the programs cannot read it",
                      "remove the quote characters from the value", false, at + 1};
            return p;
        }
    }
    if (message.find(illegal) != std::string::npos) {
        const std::size_t pos = message.find("at position ");
        if (pos != std::string::npos) {
            // 12 is the length of "at position ". Without a number after it strtoul gives 0, which
            // the range check below turns away before the line is indexed.
            const unsigned long column = std::strtoul(message.c_str() + pos + 12, nullptr, 10);
            if (column >= 1 && column <= text.size() && static_cast<unsigned char>(text[column - 1]) >= 0x80) {
                // If the complaint names the A9 of C3 A9, this moves back to C3; otherwise A9
                // would be taken for a Latin-1 character of its own. One step is the most it can
                // take, as a lead byte ends the loop.
                std::size_t at = column - 1;
                // The programs name each byte of a UTF-8 character: start at its first.
                while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80 &&
                       static_cast<unsigned char>(text[at - 1]) >= 0xC2)
                    --at;
                return non_ascii_problem(text, at, line);
            }
        }
    }
    return std::nullopt;
}

}  // namespace vr
