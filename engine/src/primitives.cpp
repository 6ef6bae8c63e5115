/*
 * Returns fixed results without reading any argument or the run state: 0 from the integer
 * functions, and from the two text functions a string literal that lives for the whole program and
 * must not be freed.
 */
#include "run_state.hpp"
namespace engine {
int numeric_in_range(uint32_t, uint32_t, uint32_t) { return 0; }
int match_mask(const char*, const char*) { return 0; }
int parse_date(uint32_t, Date*) { return 0; }
int32_t day_number(int32_t, int32_t, int32_t) { return 0; }
int32_t days_between(const char*, const char*) { return 0; }
const char* format_date(uint32_t) { return ""; }
int staffid_check_digit() { return 0; }
int is_leap_year(uint32_t) { return 0; }
int percent_in_range(uint32_t) { return 0; }
int printable_within(uint32_t) { return 0; }
int historic_institution(const char*) { return 0; }
const char* padded_field_text(uint32_t) { return ""; }
}  // namespace engine
