/*
 * Turns texts of unknown encoding into well-formed UTF-8, with or without HTML escaping.
 * for_each_code_point walks the bytes and asks utf8_length where a sequence starting at 0x80 or
 * above ends. It hands its callback the code point and the raw bytes, or empty raw bytes when a
 * byte had to be read as Latin-1. The callbacks copy raw bytes through unchanged and leave the
 * Latin-1 bytes to append_utf8.
 */
#include "text_escape.hpp"

#include <cstdint>

namespace report {
namespace {

// Length of the valid UTF-8 sequence at text[i], or 0. Bytes that are not
// valid UTF-8 are read as Latin-1 so that output is always well-formed.
std::size_t utf8_length(std::string_view text, std::size_t i, std::uint32_t& cp) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char b = byte(i);
    std::size_t n;
    std::uint32_t min;
    // C0 and C1 could only start overlong forms, and F5 upward only values past 0x10FFFF, so none
    // of them counts as a lead byte.
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        cp = b & 0x1F;
        min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        cp = b & 0x0F;
        min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        cp = b & 0x07;
        min = 0x10000;
    } else
        return 0;
    if (i + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        unsigned char c = byte(i + k);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    // C3 A9 gives 0xE9 and passes; E0 80 80 gives 0, below its min of 0x800, and is refused as
    // overlong. Surrogates are refused too.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

template <typename Emit>
void for_each_code_point(std::string_view text, Emit emit) {
    for (std::size_t i = 0; i < text.size();) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        std::uint32_t cp = b;
        std::size_t n = b < 0x80 ? 1 : utf8_length(text, i, cp);
        if (n == 0) {
            // A failed utf8_length may leave a half-built value in cp, so the byte itself is put
            // back.
            cp = b;
            n = 1;
            emit(cp, std::string_view());
        } else {
            emit(cp, text.substr(i, n));
        }
        i += n;
    }
}

// Reached only for bytes without a raw sequence, 0x80 to 0xFF: 0xE9 becomes C3 A9.
void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for_each_code_point(text, [&](std::uint32_t cp, std::string_view raw) {
        switch (cp) {
            case '&':
                out += "&amp;";
                return;
            case '<':
                out += "&lt;";
                return;
            case '>':
                out += "&gt;";
                return;
            case '"':
                out += "&quot;";
                return;
            case '\'':
                out += "&#39;";
                return;
            default:
                break;
        }
        if ((cp < 0x20 && cp != '\t' && cp != '\n') || cp == 0x7F) {
            out += "\xEF\xBF\xBD";  // control characters are not allowed in HTML text
        } else if (!raw.empty()) {
            out += raw;
        } else {
            append_utf8(out, cp);
        }
    });
    return out;
}

std::string valid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for_each_code_point(text, [&](std::uint32_t cp, std::string_view raw) {
        if (!raw.empty())
            out += raw;
        else
            append_utf8(out, cp);
    });
    return out;
}

// The view points into text or into scratch, so it holds only while both stay alive and unchanged.
std::string_view as_utf8(std::string_view text, std::string& scratch) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return scratch = valid_utf8(text);
    }
    return text;
}

}  // namespace report
