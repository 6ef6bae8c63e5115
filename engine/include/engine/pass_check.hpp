// The pass test of a record: every validator run once more over the
// record's fields, as a template over this context, only to learn whether
// it would raise anything. Raising a rule fails the test; so does any check
// this context cannot answer exactly as the exact context would (it gives
// up). A field whose test fails, or gives up, takes the exact path, which
// raises as it always did, so a pass test never changes what is written.
//
// The field operations below read the record's spans directly: the record's
// shape is known before the test starts, and every index a validator names
// is one of its program's fields. Every span's text lies in the line
// buffer with at least kReadAhead bytes after its start, so short texts
// are read a word at a time and the bytes past their end masked off.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "engine/code_keys.hpp"
#include "engine/engine.hpp"

namespace engine {

// One field of the line: its text (NUL-terminated) and length, and the text
// as field_text gives it (cut to kFieldTextMax characters).
struct FieldSpan {
    const char* text;
    uint32_t length;
    const char* shown;
};

// What a record's pass test reads: one entry per field of the record in
// spans, fields and codes.
struct PassRecord {
    const FieldSpan* spans;
    const FLD* fields;
    const CodeKeys* codes;
    CodeKeys subjects;
    Countries country;
};

// Made by the pass test itself, so that the compiler sees that no store to
// it reaches the record's texts, and keeps what it read of them.
class PassCheck {
public:
    // Facts kept for one record, as the line keeps them.
    static constexpr uint32_t kFactSlots = kLineFactSlots;
    // A record's pass test answers for this many fields at most (a bit each).
    static constexpr uint32_t kMaxFields = 64;
    // The longest part of a field a test cuts itself.
    static constexpr uint32_t kPartMax = 16;

    // The longest text field_text gives; no field of a record under a pass
    // test is longer, so each field's shown text is its text.
    static constexpr uint32_t kShownMax = 1024;
    // The bytes that can be read from the start of any span's text.
    static constexpr uint32_t kReadAhead = 16;

    explicit PassCheck(const PassRecord& r)
        : spans_(r.spans), fields_(r.fields), codes_(r.codes), subjects_(r.subjects), country_(r.country) {}
    PassCheck(const PassCheck&) = delete;
    PassCheck& operator=(const PassCheck&) = delete;

    // Before each field's test.
    void start_field() { gave_up_ = false; }
    bool gave_up() const { return gave_up_; }
    void give_up() { gave_up_ = true; }

    Countries country() const { return country_; }
    // Any rule fails the test.
    uint32_t raise_rule(uint32_t, const char*) { return 1; }

    const FieldSpan& span(uint32_t index) const { return spans_[index]; }
    uint32_t length(uint32_t index) const { return spans_[index].length; }
    // The field's width as field_fixed cuts it.
    uint32_t width(uint32_t index) const {
        const int32_t w = fields_[index].length;
        return w < 0 ? 0 : static_cast<uint32_t>(w) < kShownMax ? static_cast<uint32_t>(w) : kShownMax;
    }
    int32_t declared_width(uint32_t index) const { return fields_[index].length; }
    const CodeKeys& codes(uint32_t index) const { return codes_[index]; }
    const CodeKeys& subjects() const { return subjects_; }

    int32_t fact(uint32_t slot) const { return slot < kFactSlots && (facts_kept_ >> slot & 1u) ? facts_[slot] : -1; }
    void keep_fact(uint32_t slot, int32_t value) {
        if (slot >= kFactSlots) return;
        facts_[slot] = value;
        facts_kept_ |= 1u << slot;
    }

    char* part_buffer() { return part_; }

private:
    const FieldSpan* spans_;
    const FLD* fields_;
    const CodeKeys* codes_;
    CodeKeys subjects_;
    Countries country_;
    bool gave_up_ = false;
    uint32_t facts_kept_ = 0;
    int32_t facts_[kFactSlots] = {};
    char part_[kPartMax + 1];
};

// ---- words of a field's text ----
// Byte k of a word is character k of the text.
static_assert(std::endian::native == std::endian::little);

[[gnu::always_inline]] inline uint64_t text_word(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The bytes of w that lanes keeps are all digits: a byte below '0' sets its
// top bit less '0', one above '9' plus 0x46 or (from 0xBA) less '0'. A
// lane's borrow or carry only reaches the lanes above it, and only from a
// lane that is no digit itself, so the lowest lane that is no digit is seen.
[[gnu::always_inline]] inline bool digit_lanes(uint64_t w, uint64_t lanes) {
    constexpr uint64_t kZeros = 0x3030303030303030ull, kPastNine = 0x4646464646464646ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    return (((w - kZeros) | (w + kPastNine)) & kHigh & lanes) == 0;
}

// The lanes of the first n (0 to 8) characters of a word.
[[gnu::always_inline]] inline uint64_t first_lanes(uint32_t n) {
    return n >= 8 ? ~uint64_t{0} : (uint64_t{1} << 8 * n) - 1;
}

// The n characters from p (1 to 16 of them, within kReadAhead) are digits.
[[gnu::always_inline]] inline bool all_digits(const char* p, uint32_t n) {
    if (n > 8) return digit_lanes(text_word(p), ~uint64_t{0}) && digit_lanes(text_word(p + n - 8), ~uint64_t{0});
    return digit_lanes(text_word(p), first_lanes(n));
}

// The number that n (1 to 8) digits from p make: moved so that the last
// digit is in the top byte, with '0's before the first, and then each pair,
// four and eight of them made one number in turn.
[[gnu::always_inline]] inline uint32_t digits_value(const char* p, uint32_t n) {
    constexpr uint64_t kZeros = 0x3030303030303030ull;
    uint64_t w = text_word(p);
    if (n < 8) w = w << 8 * (8 - n) | kZeros >> 8 * n;
    w -= kZeros;
    w = (w * 10 + (w >> 8)) & 0x00FF00FF00FF00FFull;
    w = (w * 100 + (w >> 16)) & 0x0000FFFF0000FFFFull;
    return static_cast<uint32_t>(w * 10000 + (w >> 32));
}

// The bytes of w that lanes keeps are 32 to 127: a byte below 32 sets its
// top bit less 32 (borrows as for digit_lanes), one from 128 has it already.
[[gnu::always_inline]] inline bool printable_lanes(uint64_t w, uint64_t lanes) {
    return ((w | (w - 0x2020202020202020ull)) & 0x8080808080808080ull & lanes) == 0;
}

// The numbers of an eight-digit yyyymmdd text known to be digits: each pair
// of digits is made one number in its 16-bit lane.
[[gnu::always_inline]] inline void read_eight_digit_date(const char* p, int32_t& day, int32_t& month, int32_t& year) {
    uint64_t w = text_word(p) - 0x3030303030303030ull;
    w = (w * 10 + (w >> 8)) & 0x00FF00FF00FF00FFull;
    year = static_cast<int32_t>((w & 0xFF) * 100 + (w >> 16 & 0xFF));
    month = static_cast<int32_t>(w >> 32 & 0xFF);
    day = static_cast<int32_t>(w >> 48);
}

// ---- the field operations, as the exact ones answer ----
[[gnu::always_inline]] inline const char* field_text(PassCheck& c, uint32_t index) {
    return c.span(index).shown;
}

// Inlined so that the text's length is known where it is a literal; one of
// 8 to 16 characters is compared as two words, without a call.
[[gnu::always_inline]] inline int field_is(PassCheck& c, uint32_t index, const char* text) {
    const size_t n = std::strlen(text);
    if (c.length(index) != n) return 0;
    const char* t = c.span(index).shown;
    if (n >= 8 && n <= 16)
        return text_word(t) == text_word(text) && text_word(t + n - 8) == text_word(text + n - 8) ? 1 : 0;
    return std::memcmp(t, text, n) == 0 ? 1 : 0;
}

// A field longer than its width would be cut into a buffer: left to the
// exact path.
[[gnu::always_inline]] inline const char* field_fixed(PassCheck& c, uint32_t index) {
    const FieldSpan& sp = c.span(index);
    if (sp.length > c.width(index)) [[unlikely]]
        c.give_up();
    return sp.text;
}

// Eight digits (a date, mostly) are read at once, as whole_number reads them.
[[gnu::always_inline]] inline int32_t field_long(PassCheck& c, uint32_t index) {
    const FieldSpan& sp = c.span(index);
    if (sp.length == 8 && c.width(index) >= 8 && all_digits(sp.text, 8)) {
        int32_t low, middle, high;
        read_eight_digit_date(sp.text, low, middle, high);
        return high * 10000 + middle * 100 + low;
    }
    return whole_number(field_fixed(c, index));
}

// A text of one to eight characters as a word, its first character in the
// top byte, so that words compare as strcmp orders texts of one length.
template <size_t N>
[[gnu::always_inline]] inline uint64_t ordered_word(const char (&text)[N]) {
    static_assert(N >= 2 && N <= 9);
    uint64_t w = 0;
    for (size_t k = 0; k + 1 < N; ++k) w = w << 8 | static_cast<unsigned char>(text[k]);
    return w << 8 * (9 - N);
}

// strcmp's order of field_fixed's text and text (its sign only): a field of
// the text's length is compared as one word.
template <size_t N>
[[gnu::always_inline]] inline int field_order(PassCheck& c, uint32_t index, const char (&text)[N]) {
    const FieldSpan& sp = c.span(index);
    if constexpr (N >= 2 && N <= 9) {
        if (sp.length == N - 1 && c.width(index) >= N - 1) {
            const uint64_t lanes = N == 9 ? ~uint64_t{0} : (uint64_t{1} << 8 * (N - 1)) - 1;
            const uint64_t field = __builtin_bswap64(text_word(sp.text) & lanes);
            const uint64_t other = ordered_word(text);
            return field < other ? -1 : field > other ? 1 : 0;
        }
    }
    // strcmp's order, inlined, so the pass test makes no call.
    const unsigned char* a = reinterpret_cast<const unsigned char*>(field_fixed(c, index));
    const unsigned char* b = reinterpret_cast<const unsigned char*>(text);
    for (; *a != '\0' && *a == *b; ++a, ++b) {
    }
    return *a < *b ? -1 : *a > *b ? 1 : 0;
}

inline const char* field_part(PassCheck& c, uint32_t index, uint32_t offset, uint32_t count) {
    const FieldSpan& sp = c.span(index);
    const uint64_t want = static_cast<uint64_t>(offset) + count;
    const size_t len = want < sp.length ? static_cast<size_t>(want) : sp.length;
    if (offset >= len) return "";
    const size_t n = len - offset;
    if (offset + n == sp.length) return sp.text + offset;
    if (n > PassCheck::kPartMax) {
        c.give_up();
        return "";
    }
    char* buf = c.part_buffer();
    std::memcpy(buf, sp.text + offset, n);
    buf[n] = '\0';
    return buf;
}

// A short text is copied whole with the bytes after it, then ended; one
// longer than its width, which field_fixed would cut, is left to the exact path.
template <size_t N>
[[gnu::always_inline]] inline void copy_field(PassCheck& c, uint32_t index, char (&out)[N]) {
    static_assert(N >= 1 && N - 1 <= PassCheck::kReadAhead);
    const FieldSpan& sp = c.span(index);
    if (sp.length > c.width(index)) [[unlikely]] {
        c.give_up();
        out[0] = '\0';
        return;
    }
    std::memcpy(out, sp.text, N - 1);
    out[sp.length < N - 1 ? sp.length : N - 1] = '\0';
}

inline int32_t line_fact(PassCheck& c, uint32_t slot) {
    return c.fact(slot);
}
inline void keep_line_fact(PassCheck& c, uint32_t slot, int32_t value) {
    c.keep_fact(slot, value);
}

// Membership by the packed keys; a list without them is left to the exact path.
[[gnu::always_inline]] inline bool known_code(PassCheck& c, const CodeKeys& keys, const char* text, size_t length) {
    if (!keys.usable()) [[unlikely]] {
        c.give_up();
        return false;
    }
    return keys.contains(text, length);
}
// A field's own text is looked up by its pair index, read from two bytes
// (a lone character's second byte is its NUL, so only the empty text has a
// byte to drop), or packed from one word (as CodeKeys::pack packs it).
[[gnu::always_inline]] inline bool known_field_code(PassCheck& c, const CodeKeys& keys, uint32_t field) {
    const FieldSpan& sp = c.span(field);
    if (keys.pairs) {
        if (sp.length > CodeKeys::kPairLength) return false;
        uint16_t two;
        std::memcpy(&two, sp.text, sizeof two);
        return keys.contains_pair(sp.length == 0 ? 0u : two);
    }
    if (!keys.usable()) [[unlikely]] {
        c.give_up();
        return false;
    }
    if (sp.length > CodeKeys::kMaxLength) return false;
    const uint64_t chars = text_word(sp.text) & ((uint64_t{1} << 8 * sp.length) - 1);
    return keys.contains_key(chars | static_cast<uint64_t>(sp.length + 1) << 56);
}
[[gnu::always_inline]] inline bool valid_code(PassCheck& c, uint32_t field) {
    return known_field_code(c, c.codes(field), field);
}
[[gnu::always_inline]] inline bool code_in(PassCheck& c, uint32_t field, const char* text) {
    // The length is found within the longest code's, without a call.
    size_t n = 0;
    while (n <= CodeKeys::kMaxLength && text[n] != '\0') ++n;
    return known_code(c, c.codes(field), text, n);
}
[[gnu::always_inline]] inline bool subject_code(PassCheck& c, uint32_t field) {
    return known_field_code(c, c.subjects(), field);
}

// ---- the field-check primitives, each the text-level one the exact
// primitive applies, or a reading of the common texts that answers as it ----
// A mask of class letters only matches a text of its length whose every
// character is in its letter's class: digits at once by words, and the
// classes of the rest (a digit-or-letter mask, mostly digits) one by one.
[[gnu::always_inline]] inline int field_matches(PassCheck& c, uint32_t index, TextMask mask) {
    const FieldSpan& sp = c.span(index);
    if (mask.classes() && mask.length() >= 1 && mask.length() <= 16) {
        if (sp.length != mask.length()) return 0;
        if ((mask.digits() || mask.alnums()) && all_digits(sp.text, mask.length())) return 1;
        if (mask.digits()) return 0;
        for (uint32_t k = 0; k < mask.length(); ++k) {
            const char t = sp.text[k];
            const bool digit = t >= '0' && t <= '9', letter = (t >= 'A' && t <= 'Z') || (t >= 'a' && t <= 'z');
            switch (mask.text()[k]) {
                case 'n':
                    if (!digit) return 0;
                    break;
                case 'A':
                    if (!digit && !letter) return 0;
                    break;
                case 'C':
                    if (!letter) return 0;
                    break;
                default:  // w
                    if (!(t == ' ' || (t >= '\t' && t <= '\r'))) return 0;
            }
        }
        return 1;
    }
    return match_mask(mask.text(), sp.shown);
}
// Exactly width digits, for a width of up to 8, read at once.
[[gnu::always_inline]] inline int numeric_in_range(PassCheck& c, uint32_t index, uint32_t lo, uint32_t hi) {
    const int32_t width = c.declared_width(index);
    if (width >= 1 && width <= 8) {
        const FieldSpan& sp = c.span(index);
        if (sp.length != static_cast<uint32_t>(width) || !all_digits(sp.text, sp.length)) return 0;
        const uint32_t value = digits_value(sp.text, sp.length);
        return value >= lo && value <= hi ? 1 : 0;
    }
    return digits_in_range(field_text(c, index), width, lo, hi);
}
// Eight digits are read at once, as the general reading reads them.
inline int parse_date(PassCheck& c, uint32_t index, Date* date) {
    const FieldSpan& sp = c.span(index);
    if (sp.length == 8 && all_digits(sp.text, 8)) {
        int32_t day, month, year;
        read_eight_digit_date(sp.text, day, month, year);
        return take_date_numbers(day, month, year, date);
    }
    return parse_date_text(field_text(c, index), date);
}
// Thirteen digits in a field of that width: characters 1 to 12 weigh 1, 3,
// 7, 9 in turn, so the three words of four add up to each weight's digits.
// The thirteenth makes the weighted sum a multiple of ten.
inline int staffid_check_digit(PassCheck& c, uint32_t index) {
    const FieldSpan& sp = c.span(index);
    if (sp.length == 13 && c.declared_width(index) == 13 && all_digits(sp.text, 13)) {
        uint32_t w[3];
        std::memcpy(w, sp.text, sizeof w);
        const uint32_t g = w[0] + w[1] + w[2] - 3 * 0x30303030u;
        const uint32_t sum = (g & 0xFF) + 3 * (g >> 8 & 0xFF) + 7 * (g >> 16 & 0xFF) + 9 * (g >> 24) +
                             static_cast<uint32_t>(sp.text[12] - '0');
        return sum % 10 == 0 ? 1 : 0;
    }
    return staffid_text_check_digit(field_fixed(c, index), c.declared_width(index));
}
[[gnu::always_inline]] inline int percent_in_range(PassCheck& c, uint32_t index, uint32_t lo) {
    return percent_text_in_range(field_text(c, index), lo);
}
// Up to 16 characters as words.
inline int printable_within(PassCheck& c, uint32_t index, uint32_t n) {
    const FieldSpan& sp = c.span(index);
    if (sp.length == 0 || sp.length > n) return 0;
    if (sp.length <= 8) return printable_lanes(text_word(sp.text), first_lanes(sp.length)) ? 1 : 0;
    if (sp.length <= 16)
        return printable_lanes(text_word(sp.text), ~uint64_t{0}) &&
                       printable_lanes(text_word(sp.text + sp.length - 8), ~uint64_t{0})
                   ? 1
                   : 0;
    return printable_text_within(sp.shown, n);
}

inline FieldDate::FieldDate(PassCheck& c, uint32_t index) {
    Date d{};
    const int parsed = parse_date(c, index, &d);
    take(parsed, d.day, d.month, d.year);
}
// The length is known, so the characters are copied without a look for their end.
inline StaffIdentifier::StaffIdentifier(PassCheck& c, uint32_t index)
    : StaffIdentifier(c.span(index).shown, c.length(index)) {}

}  // namespace engine

