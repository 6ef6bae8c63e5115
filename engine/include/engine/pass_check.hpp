// The pass test of a record: every validator run once more over the
// record's fields, as a template over this context, only to learn whether
// it would raise anything. Raising a rule fails the test; so does any check
// this context cannot answer exactly as the exact context would (it gives
// up). A field whose test fails, or gives up, takes the exact path, which
// raises as it always did, so a pass test never changes what is written.
//
// The field operations below read the record's spans directly: the record's
// shape is known before the test starts, and every index a validator names
// is one of its program's fields.
#pragma once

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

    // spans, fields and codes hold one entry per field of the record.
    PassCheck(const FieldSpan* spans, const FLD* fields, const CodeKeys* codes, CodeKeys subjects, Countries country)
        : spans_(spans), fields_(fields), codes_(codes), subjects_(subjects), country_(country) {}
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

// ---- the field operations, as the exact ones answer ----
[[gnu::always_inline]] inline const char* field_text(PassCheck& c, uint32_t index) {
    return c.span(index).shown;
}

// Inlined so that the text's length is known where it is a literal.
[[gnu::always_inline]] inline int field_is(PassCheck& c, uint32_t index, const char* text) {
    const size_t n = std::strlen(text);
    return c.length(index) == n && std::memcmp(c.span(index).shown, text, n) == 0 ? 1 : 0;
}

// A field longer than its width would be cut into a buffer: left to the
// exact path.
[[gnu::always_inline]] inline const char* field_fixed(PassCheck& c, uint32_t index) {
    const FieldSpan& sp = c.span(index);
    if (sp.length > c.width(index)) [[unlikely]]
        c.give_up();
    return sp.text;
}

[[gnu::always_inline]] inline int32_t field_long(PassCheck& c, uint32_t index) {
    return whole_number(field_fixed(c, index));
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
[[gnu::always_inline]] inline bool valid_code(PassCheck& c, uint32_t field) {
    return known_code(c, c.codes(field), c.span(field).shown, c.length(field));
}
[[gnu::always_inline]] inline bool code_in(PassCheck& c, uint32_t field, const char* text) {
    return known_code(c, c.codes(field), text, std::strlen(text));
}
[[gnu::always_inline]] inline bool subject_code(PassCheck& c, uint32_t field) {
    return known_code(c, c.subjects(), c.span(field).shown, c.length(field));
}

// ---- the field-check primitives, each the text-level one the exact
// primitive applies ----
[[gnu::always_inline]] inline int numeric_in_range(PassCheck& c, uint32_t index, uint32_t lo, uint32_t hi) {
    return digits_in_range(field_text(c, index), c.declared_width(index), lo, hi);
}
inline int parse_date(PassCheck& c, uint32_t index, Date* date) {
    return parse_date_text(field_text(c, index), date);
}
inline int staffid_check_digit(PassCheck& c, uint32_t index) {
    return staffid_text_check_digit(field_fixed(c, index), c.declared_width(index));
}
[[gnu::always_inline]] inline int percent_in_range(PassCheck& c, uint32_t index, uint32_t lo) {
    return percent_text_in_range(field_text(c, index), lo);
}
inline int printable_within(PassCheck& c, uint32_t index, uint32_t n) {
    return printable_text_within(field_text(c, index), n);
}

inline FieldDate::FieldDate(PassCheck& c, uint32_t index) : FieldDate(field_text(c, index)) {}
// The length is known, so the characters are copied without a look for their end.
inline StaffIdentifier::StaffIdentifier(PassCheck& c, uint32_t index)
    : StaffIdentifier(c.span(index).shown, c.length(index)) {}

}  // namespace engine

