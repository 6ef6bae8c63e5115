// Field-check primitives other than dates: ranges, masks, check digits,
// percentages, printable text and the padded text of the field dump.
#include <cstdio>
#include <cstring>

#include "check/primitives.hpp"
#include "char_class.hpp"
#include "check/dates.hpp"

namespace engine {

namespace {

// The width of field index, or -1 for an index outside the record.
int32_t field_width(const LineContext& line, uint32_t index) {
    return index < line.run.def.field_count ? line.run.def.fields[index].length : -1;
}

}  // namespace

int numeric_in_range(LineContext& line, uint32_t index, uint32_t lo, uint32_t hi) {
    const int32_t width = field_width(line, index);
    return width <= 0 ? 0 : digits_in_range(field_text(line, index), width, lo, hi);
}

int digits_in_range(const char* t, int32_t width, uint32_t lo, uint32_t hi) {
    if (width <= 0) return 0;
    // Exactly width digits: a NUL before them fails as a non-digit, and the
    // character after them is read only once they are all there. Saturate
    // rather than wrap so that a long digit string never lands in the range.
    uint64_t v = 0;
    for (int32_t k = 0; k < width; ++k) {
        if (!is_digit_char(t[k])) return 0;
        if (v <= UINT32_MAX) v = v * 10 + static_cast<uint64_t>(t[k] - '0');
    }
    if (t[width] != '\0') return 0;
    return v >= lo && v <= hi ? 1 : 0;
}

namespace {

// The mask classes each character belongs to, one bit per mask letter.
enum : uint8_t { kDigitClass = 1, kLetterClass = 2, kSpaceClass = 4, kMarker = 8 };
struct MaskClasses {
    uint8_t of_char[256] = {};
    uint8_t of_mask[256] = {};  // the classes a mask letter accepts
    constexpr MaskClasses() {
        for (int c = 0; c < 256; ++c) {
            const char ch = static_cast<char>(c);
            of_char[c] =
                static_cast<uint8_t>((is_digit_char(ch) ? kDigitClass : 0) | (is_letter_char(ch) ? kLetterClass : 0) |
                                     (is_space_char(ch) ? kSpaceClass : 0));
        }
        of_mask[static_cast<unsigned char>('n')] = kDigitClass;
        of_mask[static_cast<unsigned char>('A')] = kDigitClass | kLetterClass;
        of_mask[static_cast<unsigned char>('C')] = kLetterClass;
        of_mask[static_cast<unsigned char>('w')] = kSpaceClass;
        of_mask[static_cast<unsigned char>('?')] = kMarker;
        of_mask[static_cast<unsigned char>('\\')] = kMarker;
    }
};
constexpr MaskClasses kMaskClasses{};

bool has_marker(const char* m) {
    for (; *m; ++m)
        if (*m == '?' || *m == '\\') return true;
    return false;
}

// The general case: a marker makes the next mask character a literal.
int match_marked_mask(const char* mask, const char* text);

}  // namespace

// Masks without markers, the common case, are matched in one pass: a
// character class mismatch fails whatever the rest, and the lengths must
// agree.
namespace {

// Where the classes of mask and text stop meeting at k: the end of both, a
// marker, or a mismatch. Out of line, so the loop keeps nothing for it.
[[gnu::noinline]] int mask_stop(const char* mask, const char* text, size_t k) {
    if (kMaskClasses.of_mask[static_cast<unsigned char>(mask[k])] & kMarker) return match_marked_mask(mask, text);
    if (mask[k] == '\0') return text[k] == '\0' ? 1 : 0;
    if (text[k] == '\0') return has_marker(mask + k) ? match_marked_mask(mask, text) : 0;
    return 0;
}

}  // namespace

int field_matches(LineContext& line, uint32_t index, TextMask mask) {
    return match_mask(mask.text(), field_text(line, index));
}

int match_mask(const char* mask, const char* text) {
    // A NUL is in no class and no character has the marker bit, so while
    // the classes meet both go on.
    size_t k = 0;
    while (kMaskClasses.of_mask[static_cast<unsigned char>(mask[k])] &
           kMaskClasses.of_char[static_cast<unsigned char>(text[k])])
        ++k;
    return mask_stop(mask, text, k);
}

namespace {

int match_marked_mask(const char* mask, const char* text) {
    size_t markers = 0, mask_len = 0;
    for (const char* m = mask; *m; ++m, ++mask_len)
        if (*m == '?' || *m == '\\') ++markers;
    if (std::strlen(text) + markers != mask_len) return 0;
    const char* m = mask;
    for (const char* t = text; *t; ++t) {
        char c = *t;
        char e = *m;
        if (e == '\0') return 0;
        ++m;
        bool ok;
        switch (e) {
            case 'n':
                ok = is_digit_char(c);
                break;
            case 'A':
                ok = is_letter_char(c) || is_digit_char(c);
                break;
            case 'C':
                ok = is_letter_char(c);
                break;
            case 'w':
                ok = is_space_char(c);
                break;
            case '?':
            case '\\':
                if (*m == '\0') return 0;
                ok = c == *m++;
                break;
            default:
                ok = false;
        }
        if (!ok) return 0;
    }
    return 1;
}

}  // namespace

int staffid_check_digit(LineContext& line, uint32_t index) {
    return staffid_text_check_digit(field_fixed(line, index), field_width(line, index));
}

int staffid_text_check_digit(const char* t, int32_t width) {
    // One pass: every digit is weighted, and the last one's share taken back
    // once the end is found. The weights repeat every four positions.
    static const unsigned kWeights[4] = {1, 3, 7, 9};
    unsigned sum = 0, share = 0;
    size_t len = 0;
    for (; t[len]; ++len) {
        if (is_digit_char(t[len])) {
            share = static_cast<unsigned>(t[len] - '0') * kWeights[len % 4];
            sum += share;
        } else if (len < 2 && t[len] == 'X') {
            share = 0;
        } else {
            return 0;
        }
    }
    if (len == 0 || width < 0 || len != static_cast<size_t>(width)) return 0;
    sum -= share;
    unsigned r = sum % 10;
    char last = t[len - 1];
    if (r == 0) return last == '0' ? 1 : 0;
    return last == static_cast<char>('0' + (10 - r)) ? 1 : 0;
}

int percent_in_range(LineContext& line, uint32_t index, uint32_t lo) {
    return percent_text_in_range(field_text(line, index), lo);
}

int percent_text_in_range(const char* t, uint32_t lo) {
    if (!(is_digit_char(t[0]) && is_digit_char(t[1]) && is_digit_char(t[2]) && t[3] == '.' && is_digit_char(t[4]) &&
          t[5] == '\0'))
        return 0;
    uint32_t value = static_cast<uint32_t>((t[0] - '0') * 1000 + (t[1] - '0') * 100 + (t[2] - '0') * 10 + (t[4] - '0'));
    return lo <= value && value <= 1000 ? 1 : 0;
}

int printable_within(LineContext& line, uint32_t index, uint32_t n) {
    return printable_text_within(field_text(line, index), n);
}

int printable_text_within(const char* t, uint32_t n) {
    size_t len = 0;
    for (; t[len]; ++len) {
        unsigned char c = static_cast<unsigned char>(t[len]);
        if (c < 32 || c > 127) return 0;
    }
    return len == 0 || len > n ? 0 : 1;
}

const char* padded_field_text(LineContext& line, uint32_t index) {
    const bool in_record = index < line.run.def.field_count;
    // Only dates are shown differently; any other type reads as plain text.
    const bool date = in_record && line.run.def.fields[index].type == kDate;
    const char* text = date ? format_date(line, index) : field_fixed(line, index);
    const int32_t length = in_record ? line.run.def.fields[index].length : 0;
    const int width = length < 0 ? 0 : length;
    std::snprintf(line.padded_buf, sizeof line.padded_buf, "%-*s", width, text);
    return line.padded_buf;
}

}  // namespace engine
