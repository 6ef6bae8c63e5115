// How a validator reads its line: each field's text, and a few facts kept
// for the line.
#pragma once

#include <cstddef>
#include <cstdint>

namespace engine {

struct LineContext;  // one line being validated (engine-internal)

// ---- field access (0-based field index) ----
const char* field_text(LineContext& line, uint32_t index);
const char* field_fixed(LineContext& line, uint32_t index);
int32_t field_long(LineContext& line, uint32_t index);
// The whole number field_long reads from a field's text.
int32_t whole_number(const char* text);
const char* field_part(LineContext& line, uint32_t index, uint32_t offset, uint32_t count);
// The field's text (as field_text gives it) equals text exactly.
int field_is(LineContext& line, uint32_t index, const char* text);
// strcmp of field_fixed's text and text.
int field_order(LineContext& line, uint32_t index, const char* text);
// At most n characters of field_fixed's text into out, which they and a NUL fit.
void copy_field(LineContext& line, uint32_t index, char* out, size_t n);
template <size_t N>
void copy_field(LineContext& line, uint32_t index, char (&out)[N]) {
    copy_field(line, index, out, N - 1);
}

// ---- per-line facts ----
// A few slots for facts that several validators derive from the same fields;
// every split of a new line empties them, so a fact is computed once a line.
constexpr uint32_t kLineFactSlots = 8;
// The value kept in slot for this line, or -1 when none is.
int32_t line_fact(LineContext& line, uint32_t slot);
void keep_line_fact(LineContext& line, uint32_t slot, int32_t value);

}  // namespace engine
