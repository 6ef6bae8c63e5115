// Splitting the current line into fields, its shape checks, and the field
// operations through which everything else reads the record.
#include <cstdio>
#include <cstring>

#include "run_state.hpp"

namespace engine {
namespace {

bool is_white(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Fields a short line does not reach start at the line's own terminating NUL,
// so they read as empty and never see columns of an earlier line.
void point_missing_at(FLD* rows, int from, int row_count, size_t end) {
    for (int k = from; k < row_count; ++k) rows[k].start = static_cast<int32_t>(end);
}

const FLD* row_at(uint32_t index) {
    const RunState& s = state();
    return index < s.fields.size() ? &s.fields[index] : nullptr;
}

// Start of a field in the line buffer; columns outside the text read as the
// always-NUL column just past the longest line.
const char* field_start(const FLD& row) {
    const RunState& s = state();
    uint32_t start = row.start < 0 ? kMaxLineText : static_cast<uint32_t>(row.start);
    if (start > kMaxLineText) start = kMaxLineText;
    return s.line + start;
}

bool fixed_input() { return state().settings.input_format == 3; }

// Up to max characters from p, ending at the first NUL.
size_t bounded_length(const char* p, size_t max) {
    const void* nul = std::memchr(p, 0, max);
    return nul ? static_cast<size_t>(static_cast<const char*>(nul) - p) : max;
}

// bounded_length for a pointer into the line buffer, never past its end.
// Fields are mostly a few characters long, so look at those before memchr.
size_t line_text_length(const char* p, size_t max) {
    constexpr size_t kShort = 16;
    const size_t head = max < kShort ? max : kShort;
    for (size_t i = 0; i < head; ++i)
        if (p[i] == '\0') return i;
    if (max <= kShort) return max;
    const RunState& s = state();
    size_t room = static_cast<size_t>(s.line + sizeof(s.line) - p);
    return kShort + bounded_length(p + kShort, (max < room ? max : room) - kShort);
}

uint32_t clamp_length(int32_t length) {
    if (length < 0) return 0;
    return static_cast<uint32_t>(length) > kFieldTextMax ? kFieldTextMax : static_cast<uint32_t>(length);
}

const FLD kEmptyRow{};

// A split of the record's own rows changes the line and its columns, so it
// also takes the fields' texts as it goes; the table to fill, or null when
// the rows are not the record's own.
FieldSpan* spans_for(const FLD* rows, int row_count) {
    RunState& s = state();
    if (rows != s.fields.data()) return nullptr;
    s.ready_spans = 0;
    s.line_facts_kept = 0;
    return s.spans.size() == static_cast<size_t>(row_count) ? s.spans.data() : nullptr;
}

// The span of field k; a text too long for field_text is also cut into the
// field's own arena slot, so each field's shown text stays put for the line.
FieldSpan make_span(int k, const char* text, size_t length) {
    const char* shown = text;
    if (length > kFieldTextMax) [[unlikely]] {
        char* slot = state().span_arena.data() + static_cast<size_t>(k) * (kFieldTextMax + 1);
        std::memcpy(slot, text, kFieldTextMax);
        slot[kFieldTextMax] = '\0';
        shown = slot;
    }
    return FieldSpan{text, static_cast<uint32_t>(length), shown};
}

void set_span(FieldSpan* spans, int k, const char* line, size_t start, size_t end) {
    spans[k] = make_span(k, line + start, end - start);
}

void spans_taken() {
    RunState& s = state();
    s.ready_spans = static_cast<uint32_t>(s.spans.size());
}

// Characters the comma splitter must stop at: NUL, comma and double quote.
struct CsvStops {
    bool stop[256] = {};
    constexpr CsvStops() { stop[0] = stop[static_cast<unsigned char>(',')] = stop[static_cast<unsigned char>('"')] = true; }
};
constexpr CsvStops kCsvStops{};

}  // namespace

void copy_record_type() {
    RunState& s = state();
    uint32_t start = (s.settings.input_format != 2 && s.settings.input_format != 3 && s.line[0] == '"') ? 1 : 0;
    uint32_t max = s.fields.empty() ? 0 : clamp_length(s.fields[0].length);
    if (max > sizeof(s.record_type) - 1) max = sizeof(s.record_type) - 1;
    size_t n = bounded_length(s.line + start, max);
    std::memcpy(s.record_type, s.line + start, n);
    s.record_type[n] = '\0';
}

int is_main_type(const char* record_type) {
    return record_type[0] != '\0' && record_type[1] != '\0' && record_type[2] == '0';
}

int split_csv_line(char* line, FLD* rows, int row_count) {
    FieldSpan* spans = spans_for(rows, row_count);
    if (row_count <= 0) return 0;
    int found = 1;
    size_t pos = 0;
    bool quoted = false;
    bool field_quoted = false;  // the current field began with a quote
    rows[0].start = 0;
    if (line[0] == '"') {
        line[0] = '\0';
        rows[0].start = 1;
        quoted = field_quoted = true;
        pos = 1;
    }
    // A field holds no NUL before its end: the scan stops at the first one,
    // and only a closing quote right before a split comma is cleared.
    while (found < row_count) {
        while (!kCsvStops.stop[static_cast<unsigned char>(line[pos])]) ++pos;
        char c = line[pos];
        if (c == '\0') break;
        if (c == '"') {
            quoted = !quoted;
            if (!quoted) {
                char next = line[pos + 1];
                if (next != '\0' && next != ',' && next != '\n' && next != '\r') {
                    point_missing_at(rows, found, row_count, pos + std::strlen(line + pos));
                    return -1;  // the fields are taken on first read
                }
            }
        } else if (c == ',' && !quoted) {
            const size_t start = static_cast<size_t>(rows[found - 1].start);
            size_t end = pos;
            if (pos > 0 && line[pos - 1] == '"') {
                line[pos - 1] = '\0';
                if (pos - 1 >= start) end = pos - 1;
            }
            line[pos] = '\0';
            if (spans) set_span(spans, found - 1, line, start, end);
            if (line[pos + 1] == '"') {
                line[pos + 1] = '\0';
                rows[found].start = static_cast<int32_t>(pos + 2);
                quoted = field_quoted = true;
                ++pos;
            } else {
                rows[found].start = static_cast<int32_t>(pos + 1);
                field_quoted = false;
            }
            if (found == row_count - 1) {
                char* last = line + rows[found].start;
                size_t len = std::strlen(last);
                if (len > 0 && last[len - 1] == '"') last[--len] = '\0';
                if (spans) spans[found] = make_span(found, last, len);
            }
            ++found;
        }
        ++pos;
    }
    if (found < row_count) {
        // A short line's last quoted field loses its closing quote too.
        size_t start = static_cast<size_t>(rows[found - 1].start);
        size_t end = pos;
        if (field_quoted && pos > start && line[pos - 1] == '"') line[--end] = '\0';
        if (spans) {
            set_span(spans, found - 1, line, start, end < start ? start : end);
            for (int k = found; k < row_count; ++k) set_span(spans, k, line, pos, pos);
        }
        point_missing_at(rows, found, row_count, pos);
    } else if (spans && row_count == 1) {
        spans[0] = make_span(0, line + rows[0].start, std::strlen(line + rows[0].start));
    }
    if (spans) spans_taken();
    return found;
}

int split_tab_line(char* line, uint32_t line_length, FLD* rows, int row_count) {
    FieldSpan* spans = spans_for(rows, row_count);
    if (row_count <= 0) return 0;
    int found = 1;
    rows[0].start = 0;
    size_t pos = 0;
    for (; pos < line_length && line[pos] != '\0'; ++pos) {
        // Tabs past the last field's start stay in its text.
        if (line[pos] == '\t' && found < row_count) {
            line[pos] = '\0';
            if (spans) set_span(spans, found - 1, line, static_cast<size_t>(rows[found - 1].start), pos);
            rows[found++].start = static_cast<int32_t>(pos + 1);
        }
    }
    while (line[pos] != '\0') ++pos;
    if (spans) {
        set_span(spans, found - 1, line, static_cast<size_t>(rows[found - 1].start), pos);
        for (int k = found; k < row_count; ++k) set_span(spans, k, line, pos, pos);
        spans_taken();
    }
    point_missing_at(rows, found, row_count, pos);
    return found;
}

int trim_fixed_line(char* line, uint32_t line_length, FLD* rows, int row_count) {
    spans_for(rows, row_count);  // fixed fields are copied out on first read
    int full = 0;
    for (; full < row_count; ++full) {
        const FLD& row = rows[full];
        if (row.start < 0 || row.length <= 0) break;
        uint64_t end = static_cast<uint64_t>(row.start) + static_cast<uint64_t>(row.length);
        if (end > line_length) break;
        for (uint64_t p = end; p > static_cast<uint64_t>(row.start) && is_white(line[p - 1]); --p)
            line[p - 1] = '\0';
    }
    return full;
}

void split_record() {
    RunState& s = state();
    s.ready_spans = 0;
    const int n = static_cast<int>(s.fields.size());
    if (s.line_length == 0) {
        std::snprintf(s.message, sizeof(s.message), "Zero length line(ln= %08lu) in Data File.", s.line_number);
        structure_error();
        return;
    }
    // The text may end before line_length at a NUL byte read from the data.
    const uint32_t text_length = static_cast<uint32_t>(bounded_length(s.line, s.line_length));
    switch (s.settings.input_format) {
        case 2:
            split_tab_line(s.line, text_length, s.fields.data(), n);
            break;
        case 3: {
            int full = trim_fixed_line(s.line, text_length, s.fields.data(), n);
            if (full < n && is_main_type(s.record_type)) {
                std::snprintf(s.message, sizeof(s.message), "Only %d full field(s) in Line %08lu\n", full,
                              s.line_number);
                structure_error();
            }
            break;
        }
        default: {
            int found = split_csv_line(s.line, s.fields.data(), n);
            if (found == -1) {
                std::snprintf(s.message, sizeof(s.message), "Illegal character (\") in Data File\n");
                structure_error();
            }
            if (found < n && is_main_type(s.record_type)) {
                std::snprintf(s.message, sizeof(s.message), "Only %d fields in Line %08lu\n", found,
                              s.line_number);
                structure_error();
            }
            break;
        }
    }
}

void prepare_spans() {
    RunState& s = state();
    // A slot as wide as the widest field text, whatever the table says.
    s.spans.assign(s.fields.size(), FieldSpan{"", 0, ""});
    s.span_arena.assign(s.fields.size() * (kFieldTextMax + 1), '\0');
    s.ready_spans = 0;
}

namespace {

// Takes every field's text once, so the field operations below cost the
// same whatever the field's length and however often a validator asks.
[[gnu::noinline]] void take_spans() {
    RunState& s = state();
    if (s.spans.size() != s.fields.size()) prepare_spans();
    s.line_facts_kept = 0;
    s.line[sizeof(s.line) - 1] = '\0';  // every scan below ends in the buffer
    char* arena = s.span_arena.data();
    FieldSpan* span = s.spans.data();
    if (fixed_input()) {
        for (const FLD& row : s.fields) {
            // A full field runs into the next one, so it gets its own NUL.
            const char* p = field_start(row);
            const size_t len = line_text_length(p, clamp_length(row.length));
            std::memcpy(arena, p, len);
            arena[len] = '\0';
            *span++ = FieldSpan{arena, static_cast<uint32_t>(len), arena};
            arena += kFieldTextMax + 1;
        }
    } else {
        int k = 0;
        for (const FLD& row : s.fields) {
            const char* p = field_start(row);
            const char* q = p;
            while (*q != '\0') ++q;
            *span++ = make_span(k++, p, static_cast<size_t>(q - p));
        }
    }
    spans_taken();
}

// The span of a field, or null for an index outside the record.
inline const FieldSpan* span_of(uint32_t index) {
    RunState& s = state();
    if (s.ready_spans == 0) [[unlikely]] take_spans();
    return index < s.ready_spans ? &s.spans[index] : nullptr;
}

// field_text off its common path: the fields not yet taken, or an index
// outside the record.
[[gnu::noinline]] const char* field_text_slow(uint32_t index) {
    const FieldSpan* sp = span_of(index);
    return sp ? sp->shown : "";
}

// The first n characters of a text, NUL-terminated in buf.
[[gnu::noinline]] const char* cut(char* buf, const char* text, size_t n) {
    std::memcpy(buf, text, n);
    buf[n] = '\0';
    return buf;
}

}  // namespace

const char* field_text(uint32_t index) {
    const RunState& s = state();
    if (index < s.ready_spans) [[likely]] return s.spans[index].shown;
    return field_text_slow(index);
}

int field_is(uint32_t index, const char* text) {
    const RunState& s = state();
    // The length is known, so most answers need no look at the text.
    const size_t n = std::strlen(text);
    if (index < s.ready_spans) [[likely]] {
        const FieldSpan& sp = s.spans[index];
        const size_t shown = sp.length < kFieldTextMax ? sp.length : kFieldTextMax;
        return shown == n && std::memcmp(sp.shown, text, n) == 0 ? 1 : 0;
    }
    return std::strcmp(field_text_slow(index), text) == 0 ? 1 : 0;
}

const char* field_fixed(uint32_t index) {
    const FieldSpan* sp = span_of(index);
    if (!sp) return "";
    const uint32_t width = clamp_length(state().fields[index].length);
    if (sp->length <= width) [[likely]] return sp->text;
    return cut(state().fixed_buf, sp->text, width);
}

int32_t field_long(uint32_t index) {
    const char* p = field_fixed(index);
    while (is_white(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // Unsigned arithmetic wraps, so long digit strings stay defined.
    uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) value = value * 10u + static_cast<uint32_t>(*p - '0');
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}

const char* field_part(uint32_t index, uint32_t offset, uint32_t count) {
    // The field's own text: to its NUL, and in fixed input also within its width.
    const FieldSpan* sp = span_of(index);
    if (!sp) return "";
    const uint64_t want = static_cast<uint64_t>(offset) + count;
    const size_t len = want < sp->length ? static_cast<size_t>(want) : sp->length;
    if (offset >= len) return "";
    size_t n = len - offset;
    if (n > kFieldTextMax) n = kFieldTextMax;
    // A part that runs to the field's end is already NUL-terminated.
    if (offset + n == sp->length) return sp->text + offset;
    return cut(state().part_buf, sp->text + offset, n);
}

int32_t line_fact(uint32_t slot) {
    const RunState& s = state();
    if (slot >= kLineFactSlots || !(s.line_facts_kept >> slot & 1u)) return -1;
    return s.line_facts[slot];
}

void keep_line_fact(uint32_t slot, int32_t value) {
    RunState& s = state();
    if (slot >= kLineFactSlots) return;
    s.line_facts[slot] = value;
    s.line_facts_kept |= 1u << slot;
}

uint32_t field_index(const char* name) {
    const RunState& s = state();
    for (uint32_t i = 0; i < s.fields.size(); ++i)
        if (std::strncmp(s.fields[i].name, name, sizeof(s.fields[i].name)) == 0) return i;
    return 0;
}

const FLD& field_row(uint32_t index) {
    const FLD* row = row_at(index);
    return row ? *row : kEmptyRow;
}

}  // namespace engine
