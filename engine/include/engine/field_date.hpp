// A field's date against the fixed dates of the date rules.
#pragma once

#include <cstdint>

#include "engine/fixed_date.hpp"

namespace engine {

struct LineContext;
class PassCheck;

// A field's date compared with fixed dates (dd/mm/yyyy) by day counts, as
// days_between compares its formatted date. A field without a date is never
// the open end 31/12/9999 and never breaches a comparison with a fixed date.
class FieldDate {
public:
    FieldDate(LineContext& line, uint32_t index);
    // The same from the field's text.
    explicit FieldDate(const char* text);
    FieldDate(PassCheck& check, uint32_t index);  // in engine/pass_check.hpp
    bool none() const { return !parsed_; }
    bool open_end() const { return is("31/12/9999"); }
    bool is(FixedDate fixed) const { return parsed_ && order(fixed) == 0; }
    bool after(FixedDate fixed) const { return parsed_ && order(fixed) > 0; }
    bool on_or_after(FixedDate fixed) const { return parsed_ && order(fixed) >= 0; }
    bool on_or_before(FixedDate fixed) const { return parsed_ && order(fixed) <= 0; }
    // Inclusive range; false for no date.
    bool within(FixedDate from, FixedDate to) const { return on_or_after(from) && on_or_before(to); }

private:
    // What a parse of the field gave.
    void take(int parsed, int32_t day, int32_t month, int32_t year) {
        parsed_ = parsed != 0;
        if (parsed_) key_ = date_key(day, month, year);
    }
    // Negative, 0 or positive as the date's day number is below, at or
    // above the fixed date's: keys of field dates order as day numbers do.
    int32_t order(FixedDate fixed) const { return key_ - fixed.key(); }
    bool parsed_ = false;
    int32_t key_ = 0;  // date_key of the date
};

}  // namespace engine
