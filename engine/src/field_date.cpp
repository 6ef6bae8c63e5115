// A field's date compared with fixed dates, for both programs' date rules.
#include "run.hpp"

namespace engine {

// The date is parsed once; its day number is what days_between would read
// back from format_date's text, so every comparison gives the same answer.
FieldDate::FieldDate(LineContext& line, uint32_t index) {
    Date d{};
    parsed_ = parse_date(line, index, &d) != 0;
    if (parsed_) day_ = day_number(d.day, d.month, d.year);
}

int64_t FieldDate::days_after(const char* fixed) const {
    // 01/01/1900 is day 0, so this is the fixed date's day number.
    return static_cast<int64_t>(day_) - days_between(fixed, "01/01/1900");
}

}  // namespace engine
