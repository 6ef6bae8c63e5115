// The small checks both programs' validators are written with, over the
// field operations of the engine. Each takes the validator's check context,
// whichever kind it is; each is inlined, so that a pass test sees its
// literal texts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/engine.hpp"
#include "engine/pass_check.hpp"

namespace engine {

// The field's text (within its width in fixed-length input) is value, so no
// comparison reads into the next field.
template <class Check>
[[gnu::always_inline]] inline bool is(Check& c, uint32_t field, const char* value) {
    return field_is(c, field, value) != 0;
}

// Each literal compared in place, so a pass test reads the field once.
template <class Check, size_t... N>
[[gnu::always_inline]] inline bool is_any(Check& c, uint32_t field, const char (&... values)[N]) {
    return (field_is(c, field, values) || ...);
}

// text is one of the field's valid codes.
template <class Check>
[[gnu::always_inline]] inline bool code_in(Check& c, uint32_t field, const char* text) {
    return in_code_list(field_codes(c, field), text) != 0;
}

// The field's text is one of its own valid codes, or of the subject codes.
template <class Check>
[[gnu::always_inline]] inline bool valid_code(Check& c, uint32_t field) {
    return code_in(c, field, field_text(c, field));
}
template <class Check>
[[gnu::always_inline]] inline bool subject_code(Check& c, uint32_t field) {
    return in_code_list(subject_codes(c), field_text(c, field)) != 0;
}

// Exactly the field's width in digits, lo to hi.
template <class Check>
[[gnu::always_inline]] inline bool number_in(Check& c, uint32_t field, uint32_t lo, uint32_t hi) {
    return numeric_in_range(c, field, lo, hi) != 0;
}

// Field order on the whole numbers the fields read as; unsigned, so a
// negative reading counts as the later.
template <class Check>
[[gnu::always_inline]] inline bool number_before(Check& c, uint32_t first, uint32_t second) {
    return static_cast<uint32_t>(field_long(c, first)) < static_cast<uint32_t>(field_long(c, second));
}

// Character k (from 1) of the field, or 0 when the field's text is shorter:
// a position past the field's end must never read the next field.
template <class Check>
[[gnu::always_inline]] inline char character(Check& c, uint32_t field, uint32_t k) {
    if (k == 0) return '\0';
    const char* text = field_text(c, field);
    for (uint32_t i = 0; i + 1 < k; ++i)
        if (text[i] == '\0') return '\0';
    return text[k - 1];
}

inline bool between(char c, char lo, char hi) {
    return c != '\0' && c >= lo && c <= hi;
}

// A field whose one check is its own valid codes.
template <class Check>
[[gnu::always_inline]] inline uint32_t code_only(Check& c, uint32_t field, uint32_t rule) {
    if (!valid_code(c, field))
        if (uint32_t r = c.raise_rule(rule, "This field must contain a valid code.")) return r;
    return 0;
}

}  // namespace engine
