// Engine-internal primitives the programs do not call.
#pragma once

#include <cstdint>

#include "run.hpp"

namespace engine {

// The field's text left-justified in its width (dates as dd/mm/yyyy).
const char* padded_field_text(LineContext& line, uint32_t index);
// The field's date as dd/mm/yyyy, or the empty text.
const char* format_date(LineContext& line, uint32_t index);

int32_t day_number(int32_t day, int32_t month, int32_t year);
// The day difference of two dd/mm/yyyy texts.
int32_t days_between(const char* first, const char* second);
int is_leap_year(uint32_t year);
// A historic institution identifier plus 1000, as four digits.
int historic_institution(const char* text);

const CodeList& postcodes(LineContext& line);

}  // namespace engine
