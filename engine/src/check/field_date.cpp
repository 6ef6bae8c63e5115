// A field's date compared with fixed dates, for both programs' date rules.
#include "engine/field_date.hpp"

#include "check/dates.hpp"

namespace engine {

// The date is parsed once; its key orders as the day number days_between
// would read back from format_date's text, so every comparison gives the
// same answer.
FieldDate::FieldDate(LineContext& line, uint32_t index) : FieldDate(field_text(line, index)) {}

FieldDate::FieldDate(const char* text) {
    Date d{};
    const int parsed = parse_date_text(text, &d);
    take(parsed, d.day, d.month, d.year);
}

}  // namespace engine
