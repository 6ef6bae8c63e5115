// The field operations through which validators and outputs read the
// record: from the spans the split took, each in a few instructions.
#include "engine/fields.hpp"

#include <cstring>

#include "char_class.hpp"
#include "input/record.hpp"
#include "line_context.hpp"

namespace engine {

namespace {

// The span of a field, or null for an index outside the record.
inline const FieldSpan* span_of(LineContext& line, uint32_t index) {
    if (line.ready_spans == 0) [[unlikely]]
        take_spans(line);
    return index < line.ready_spans ? &line.spans[index] : nullptr;
}

// field_text off its common path: the fields not yet taken, or an index
// outside the record.
[[gnu::noinline]] const char* field_text_slow(LineContext& line, uint32_t index) {
    const FieldSpan* sp = span_of(line, index);
    return sp ? sp->shown : "";
}

// The first n characters of a text, NUL-terminated in buf.
[[gnu::noinline]] const char* cut(char* buf, const char* text, size_t n) {
    std::memcpy(buf, text, n);
    buf[n] = '\0';
    return buf;
}

}  // namespace

const char* field_text(LineContext& line, uint32_t index) {
    if (index < line.ready_spans) [[likely]]
        return line.spans[index].shown;
    return field_text_slow(line, index);
}

int field_is(LineContext& line, uint32_t index, const char* text) {
    // The length is known, so most answers need no look at the text.
    const size_t n = std::strlen(text);
    if (index < line.ready_spans) [[likely]] {
        const FieldSpan& sp = line.spans[index];
        const size_t shown = sp.length < kFieldTextMax ? sp.length : kFieldTextMax;
        return shown == n && std::memcmp(sp.shown, text, n) == 0 ? 1 : 0;
    }
    return std::strcmp(field_text_slow(line, index), text) == 0 ? 1 : 0;
}

const char* field_fixed(LineContext& line, uint32_t index) {
    const FieldSpan* sp = span_of(line, index);
    if (!sp) return "";
    const uint32_t width = clamp_length(line.run.def.fields[index].length);
    if (sp->length <= width) [[likely]]
        return sp->text;
    return cut(line.fixed_buf, sp->text, width);
}

int field_order(LineContext& line, uint32_t index, const char* text) {
    return std::strcmp(field_fixed(line, index), text);
}

void copy_field(LineContext& line, uint32_t index, char* out, size_t n) {
    const char* text = field_fixed(line, index);
    size_t k = 0;
    for (; k < n && text[k] != '\0'; ++k) out[k] = text[k];
    out[k] = '\0';
}

int32_t field_long(LineContext& line, uint32_t index) {
    return whole_number(field_fixed(line, index));
}

int32_t whole_number(const char* p) {
    while (is_space_char(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // Unsigned arithmetic wraps, so long digit strings stay defined.
    uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) value = value * 10u + static_cast<uint32_t>(*p - '0');
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}

const char* field_part(LineContext& line, uint32_t index, uint32_t offset, uint32_t count) {
    // The field's own text: to its NUL, and in fixed input also within its width.
    const FieldSpan* sp = span_of(line, index);
    if (!sp) return "";
    const uint64_t want = static_cast<uint64_t>(offset) + count;
    const size_t len = want < sp->length ? static_cast<size_t>(want) : sp->length;
    if (offset >= len) return "";
    size_t n = len - offset;
    if (n > kFieldTextMax) n = kFieldTextMax;
    // A part that runs to the field's end is already NUL-terminated.
    if (offset + n == sp->length) return sp->text + offset;
    return cut(line.part_buf, sp->text + offset, n);
}

int32_t line_fact(LineContext& line, uint32_t slot) {
    if (slot >= kLineFactSlots || !(line.facts_kept >> slot & 1u)) return -1;
    return line.facts[slot];
}

void keep_line_fact(LineContext& line, uint32_t slot, int32_t value) {
    if (slot >= kLineFactSlots) return;
    line.facts[slot] = value;
    line.facts_kept |= 1u << slot;
}

}  // namespace engine
