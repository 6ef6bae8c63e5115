// The split of a line into fields and its shape checks.
#pragma once

#include <cstdint>

#include "line_context.hpp"

namespace engine {

void copy_record_type(LineContext& line);
int is_main_type(const char* record_type);
// text_length: the characters before the text's first NUL, as the
// character check found them.
void split_record(LineContext& line, uint32_t text_length, StructureErrors& errors);
// The same, finding the text's length itself.
void split_record(LineContext& line, StructureErrors& errors);
// A comma line's character check (check_text) and split, in one pass
// unless it holds an illegal character, for the text before text_end.
// Returns false, with the line as it was, for a line not in comma format,
// which takes the two steps one after the other.
bool check_and_split_record(LineContext& line, uint32_t text_end, StructureErrors& errors);

// The comma splitter writes each field's start column into starts; it returns
// the number of fields found (-1 for a stray quote).
int split_csv_line(char* line, int32_t* starts, int count);
// Clears the blanks that end each full fixed-length field; returns the
// number of full fields.
int trim_fixed_line(char* line, uint32_t line_length, const FLD* rows, int count);

// A field's width from its table row, within what field_text shows.
inline uint32_t clamp_length(int32_t length) {
    if (length < 0) return 0;
    return static_cast<uint32_t>(length) > kFieldTextMax ? kFieldTextMax : static_cast<uint32_t>(length);
}

// Takes every field's text once, for the field operations; kept out of
// line so their common path stays small.
[[gnu::noinline]] void take_spans(LineContext& line);

}  // namespace engine
