// The steps of one line that both the single-threaded loop and the worker
// threads run, so the two give the same bytes.
#pragma once

#include <cstdint>

#include "input/line_reader.hpp"
#include "line_context.hpp"

namespace engine {

// From the line as read to its fields: the length check, the characters
// and the checksum, the record type and the split. Data structure errors go
// to errors.
void prepare_line(LineContext& line, const LineRead& read, StructureErrors& errors);

// The line's progress marks onto line.out.console: a numbered head every 50
// lines, then "." or "X" when the line raised an error.
void add_progress(LineContext& line);

// The institution identifier as line 1 gives it.
void take_institution(LineContext& line, char (&institution)[5]);

}  // namespace engine
