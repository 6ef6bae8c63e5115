// Splitting the current line into fields, its shape checks, and the spans
// the field operations read.
#include "input/record.hpp"

#include <cstring>

#include "char_class.hpp"
#include "input/comma_split.hpp"
#include "input/line_check.hpp"
#include "output/text_out.hpp"

namespace engine {
namespace {

// Fields a short line does not reach start at the line's own terminating NUL,
// so they read as empty and never see columns of an earlier line.
void point_missing_at(int32_t* starts, int from, int count, size_t end) {
    for (int k = from; k < count; ++k) starts[k] = static_cast<int32_t>(end);
}

// Start of a field in the line buffer; columns outside the text read as the
// always-NUL column just past the longest line.
const char* field_start(const LineContext& line, int32_t column) {
    uint32_t start = column < 0 ? kMaxLineText : static_cast<uint32_t>(column);
    if (start > kMaxLineText) start = kMaxLineText;
    return line.text + start;
}

// Up to max characters from p, ending at the first NUL.
size_t bounded_length(const char* p, size_t max) {
    const void* nul = std::memchr(p, 0, max);
    return nul ? static_cast<size_t>(static_cast<const char*>(nul) - p) : max;
}

// bounded_length for a pointer into the line buffer, never past its end.
// Fields are mostly a few characters long, so look at those before memchr.
size_t line_text_length(const LineContext& line, const char* p, size_t max) {
    constexpr size_t kShort = 16;
    const size_t head = max < kShort ? max : kShort;
    for (size_t i = 0; i < head; ++i)
        if (p[i] == '\0') return i;
    if (max <= kShort) return max;
    size_t room = static_cast<size_t>(line.text + sizeof(line.text) - p);
    return kShort + bounded_length(p + kShort, (max < room ? max : room) - kShort);
}

// Where a split of the line's own text puts each field as it goes: the
// spans to fill and the arena for texts too long for field_text.
struct SpanTarget {
    FieldSpan* spans;
    char* arena;
};

// The span of field k; a text too long for field_text is also cut into the
// field's own arena slot, so each field's shown text stays put for the line.
FieldSpan make_span(char* arena, int k, const char* text, size_t length) {
    const char* shown = text;
    if (length > kFieldTextMax) [[unlikely]] {
        char* slot = arena + static_cast<size_t>(k) * (kFieldTextMax + 1);
        std::memcpy(slot, text, kFieldTextMax);
        slot[kFieldTextMax] = '\0';
        shown = slot;
    }
    return FieldSpan{text, static_cast<uint32_t>(length), shown};
}

void set_span(const SpanTarget& t, int k, const char* line, size_t start, size_t end) {
    t.spans[k] = make_span(t.arena, k, line + start, end - start);
}

// Characters the comma splitter must stop at: NUL, comma and double quote.
struct CsvStops {
    bool stop[256] = {};
    constexpr CsvStops() {
        stop[0] = stop[static_cast<unsigned char>(',')] = stop[static_cast<unsigned char>('"')] = true;
    }
};
constexpr CsvStops kCsvStops{};

// The comma splitter over starts; with a target it also takes each field's
// span as it goes.
int split_csv(char* line, int32_t* starts, int row_count, const SpanTarget* spans) {
    if (row_count <= 0) return 0;
    int found = 1;
    size_t pos = 0;
    bool quoted = false;
    bool field_quoted = false;  // the current field began with a quote
    starts[0] = 0;
    if (line[0] == '"') {
        line[0] = '\0';
        starts[0] = 1;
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
                    point_missing_at(starts, found, row_count, pos + std::strlen(line + pos));
                    return -1;  // the fields are taken on first read
                }
            }
        } else if (c == ',' && !quoted) {
            const size_t start = static_cast<size_t>(starts[found - 1]);
            size_t end = pos;
            if (pos > 0 && line[pos - 1] == '"') {
                line[pos - 1] = '\0';
                if (pos - 1 >= start) end = pos - 1;
            }
            line[pos] = '\0';
            if (spans) set_span(*spans, found - 1, line, start, end);
            if (line[pos + 1] == '"') {
                line[pos + 1] = '\0';
                starts[found] = static_cast<int32_t>(pos + 2);
                quoted = field_quoted = true;
                ++pos;
            } else {
                starts[found] = static_cast<int32_t>(pos + 1);
                field_quoted = false;
            }
            if (found == row_count - 1) {
                char* last = line + starts[found];
                size_t len = std::strlen(last);
                if (len > 0 && last[len - 1] == '"') last[--len] = '\0';
                if (spans) spans->spans[found] = make_span(spans->arena, found, last, len);
            }
            ++found;
        }
        ++pos;
    }
    if (found < row_count) {
        // A short line's last quoted field loses its closing quote too.
        size_t start = static_cast<size_t>(starts[found - 1]);
        size_t end = pos;
        if (field_quoted && pos > start && line[pos - 1] == '"') line[--end] = '\0';
        if (spans) {
            set_span(*spans, found - 1, line, start, end < start ? start : end);
            for (int k = found; k < row_count; ++k) set_span(*spans, k, line, pos, pos);
        }
        point_missing_at(starts, found, row_count, pos);
    } else if (spans && row_count == 1) {
        spans->spans[0] = make_span(spans->arena, 0, line + starts[0], std::strlen(line + starts[0]));
    }
    return found;
}

int split_tab(char* line, uint32_t line_length, int32_t* starts, int row_count, const SpanTarget* spans) {
    if (row_count <= 0) return 0;
    int found = 1;
    starts[0] = 0;
    size_t pos = 0;
    for (; pos < line_length && line[pos] != '\0'; ++pos) {
        // Tabs past the last field's start stay in its text.
        if (line[pos] == '\t' && found < row_count) {
            line[pos] = '\0';
            if (spans) set_span(*spans, found - 1, line, static_cast<size_t>(starts[found - 1]), pos);
            starts[found++] = static_cast<int32_t>(pos + 1);
        }
    }
    while (line[pos] != '\0') ++pos;
    if (spans) {
        set_span(*spans, found - 1, line, static_cast<size_t>(starts[found - 1]), pos);
        for (int k = found; k < row_count; ++k) set_span(*spans, k, line, pos, pos);
    }
    point_missing_at(starts, found, row_count, pos);
    return found;
}

// The quote-free comma split of the line's own text, with its spans, and
// with sum the character check in the same pass; the full splitter takes
// lines with quotes. The spans are taken here, so the start columns, which
// only a later take of the spans reads, are left.
int split_plain(LineContext& line, uint32_t text_length, const SpanTarget& spans, uint8_t* sum) {
    const int n = static_cast<int>(line.starts.size());
    const int found = sum ? check_and_split_plain_commas(line.text, text_length, *sum, spans.spans, n)
                          : split_plain_commas(line.text, text_length, spans.spans, n);
    if (found < 0) return found;
    char* text = line.text;
    FieldSpan* sp = spans.spans;
    // Only a line longer than field_text's cut can hold a field to cut.
    if (text_length > kFieldTextMax) [[unlikely]]
        for (int k = 0; k < found; ++k)
            if (sp[k].length > kFieldTextMax) {
                const size_t at = static_cast<size_t>(sp[k].text - text);
                set_span(spans, k, text, at, at + sp[k].length);
            }
    return found;
}

// A new split: the line's fields and facts are not taken yet.
SpanTarget start_split(LineContext& line) {
    line.ready_spans = 0;
    line.facts_kept = 0;
    return SpanTarget{line.spans.data(), line.span_arena.data()};
}

void spans_taken(LineContext& line) {
    line.ready_spans = line.run.def.field_count;
}

// "Only <found><what> in Line <line number>".
void report_short_line(const LineContext& line, int found, const char* what, StructureErrors& errors) {
    MessageText<128> message;
    TextOut out(message);
    out.text("Only ");
    out.number(found);
    out.text(what);
    out.text(" in Line ");
    out.zero_padded(line.number, 8);
    out.put('\n');
    errors.structure_error(message.c_str());
}

// A comma line after its quote-free split: the full splitter for a line
// with quotes, then the shape's errors.
void finish_comma_split(LineContext& line, int found, const SpanTarget& spans, StructureErrors& errors) {
    const int n = static_cast<int>(line.run.def.field_count);
    if (found == kNeedsFullSplit) found = split_csv(line.text, line.starts.data(), n, &spans);
    if (found >= 0 && n > 0) spans_taken(line);
    if (found == -1) errors.structure_error("Illegal character (\") in Data File\n");
    if (found < n && is_main_type(line.record_type)) report_short_line(line, found, " fields", errors);
}

}  // namespace

void copy_record_type(LineContext& line) {
    const RunShared& run = line.run;
    const bool quoted = run.settings.input_format == InputFormat::comma && line.text[0] == '"';
    const uint32_t start = quoted ? 1 : 0;
    uint32_t max = run.def.field_count == 0 ? 0 : clamp_length(run.def.fields[0].length);
    if (max > sizeof(line.record_type) - 1) max = sizeof(line.record_type) - 1;
    // At most five characters: a plain loop beats a library call.
    size_t n = 0;
    for (; n < max && line.text[start + n] != '\0'; ++n) line.record_type[n] = line.text[start + n];
    line.record_type[n] = '\0';
}

int is_main_type(const char* record_type) {
    return record_type[0] != '\0' && record_type[1] != '\0' && record_type[2] == '0';
}

int split_csv_line(char* line, int32_t* starts, int count) {
    return split_csv(line, starts, count, nullptr);
}

int trim_fixed_line(char* line, uint32_t line_length, const FLD* rows, int row_count) {
    int full = 0;
    for (; full < row_count; ++full) {
        const FLD& row = rows[full];
        if (row.start < 0 || row.length <= 0) break;
        uint64_t end = static_cast<uint64_t>(row.start) + static_cast<uint64_t>(row.length);
        if (end > line_length) break;
        for (uint64_t p = end; p > static_cast<uint64_t>(row.start) && is_space_char(line[p - 1]); --p)
            line[p - 1] = '\0';
    }
    return full;
}

void split_record(LineContext& line, StructureErrors& errors) {
    // The text may end before length at a NUL byte read from the data.
    split_record(line, static_cast<uint32_t>(bounded_length(line.text, line.length)), errors);
}

void split_record(LineContext& line, uint32_t text_length, StructureErrors& errors) {
    line.ready_spans = 0;
    const RunShared& run = line.run;
    const int n = static_cast<int>(run.def.field_count);
    if (line.length == 0) {
        MessageText<128> message;
        TextOut out(message);
        out.text("Zero length line(ln= ");
        out.zero_padded(line.number, 8);
        out.text(") in Data File.");
        errors.structure_error(message.c_str());
        return;
    }
    switch (run.settings.input_format) {
        case InputFormat::tab: {
            const SpanTarget spans = start_split(line);
            split_tab(line.text, text_length, line.starts.data(), n, &spans);
            spans_taken(line);
            break;
        }
        case InputFormat::fixed: {
            start_split(line);  // fixed fields are copied out on first read
            // A NUL cuts what the fields read, not the line's shape.
            int full = trim_fixed_line(line.text, line.length, run.def.fields, n);
            if (full < n && is_main_type(line.record_type)) report_short_line(line, full, " full field(s)", errors);
            break;
        }
        default: {
            const SpanTarget spans = start_split(line);
            finish_comma_split(line, split_plain(line, text_length, spans, nullptr), spans, errors);
            break;
        }
    }
}

bool check_and_split_record(LineContext& line, uint32_t text_end, StructureErrors& errors) {
    const InputFormat format = line.run.settings.input_format;
    if (format == InputFormat::tab || format == InputFormat::fixed || line.length == 0) return false;
    const SpanTarget spans = start_split(line);
    int found = split_plain(line, text_end, spans, &line.checksum);
    // The character check's errors come before the split's.
    if (found == kIllegalText) found = split_plain(line, check_illegal_text(line, text_end, errors), spans, nullptr);
    finish_comma_split(line, found, spans, errors);
    return true;
}

// Takes every field's text once, so the field operations below cost the
// same whatever the field's length and however often a validator asks.
void take_spans(LineContext& line) {
    const RunShared& run = line.run;
    line.facts_kept = 0;
    line.text[sizeof(line.text) - 1] = '\0';  // every scan below ends in the buffer
    char* arena = line.span_arena.data();
    FieldSpan* span = line.spans.data();
    const uint32_t n = run.def.field_count;
    if (run.fixed_input()) {
        for (uint32_t k = 0; k < n; ++k) {
            // A full field runs into the next one, so it gets its own NUL.
            const char* p = field_start(line, run.def.fields[k].start);
            const size_t len = line_text_length(line, p, clamp_length(run.def.fields[k].length));
            std::memcpy(arena, p, len);
            arena[len] = '\0';
            *span++ = FieldSpan{arena, static_cast<uint32_t>(len), arena};
            arena += kFieldTextMax + 1;
        }
    } else {
        for (uint32_t k = 0; k < n; ++k) {
            const char* p = field_start(line, line.starts[k]);
            const char* q = p;
            while (*q != '\0') ++q;
            *span++ = make_span(line.span_arena.data(), static_cast<int>(k), p, static_cast<size_t>(q - p));
        }
    }
    spans_taken(line);
}

}  // namespace engine
