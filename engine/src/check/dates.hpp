// Dates of fields and of dd/mm/yyyy texts, for the date primitives.
#pragma once

#include <cstdint>

#include "engine/fixed_date.hpp"
#include "line_context.hpp"

namespace engine {

// The field's date as dd/mm/yyyy, or the empty text.
const char* format_date(LineContext& line, uint32_t index);

int is_leap_year(uint32_t year);
// The day difference of two dd/mm/yyyy texts.
int32_t days_between(const char* first, const char* second);

}  // namespace engine
