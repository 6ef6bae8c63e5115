// STARTCON and ENDCON.
#pragma once

#include "checks.hpp"

namespace contract {

inline constexpr char kOpenEnd[] = "99991231";
inline constexpr char kFormatText[] = "This field must contain a date in the format YYYYMMDD, or be 99991231.";
inline constexpr char kLateText[] = "The date in this field must be <= 20080731.";

// The two checks both date fields share: the format (an eight-digit date,
// or 31/12/9999 in any layout) and the census date. Returns the rule raised.
template <class Check>
uint32_t check_date(Check& c, uint32_t field, uint32_t format_rule, uint32_t late_rule) {
    const engine::FieldDate date(c, field);
    const bool eight_digits = engine::field_matches(c, field, "nnnnnnnn");
    if ((!eight_digits || date.none()) && !date.open_end())
        if (uint32_t r = c.raise_rule(format_rule, kFormatText)) return r;
    // A date that does not parse (its format rule ignored) is never late.
    if (!date.open_end() && date.after("31/07/2008"))
        if (uint32_t r = c.raise_rule(late_rule, kLateText)) return r;
    return 0;
}

template <class Check>
uint32_t validate(Check& c, of<STARTCON>) {
    if (uint32_t r = check_date(c, STARTCON, 31587, 31588)) return r;
    const bool open_end = is(c, STARTCON, kOpenEnd);
    if (is(c, RECID, "93942") && !open_end)
        if (uint32_t r = c.raise_rule(31621, "If RECID=93942 then this field must be 99991231")) return r;
    if (is(c, RECID, "93042") && open_end)
        if (uint32_t r = c.raise_rule(31625, "If RECID=93042 then this field must NOT be 99991231.")) return r;
    return 0;
}

template <class Check>
uint32_t validate(Check& c, of<ENDCON>) {
    if (uint32_t r = check_date(c, ENDCON, 31589, 31590)) return r;
    const bool open_end = is(c, ENDCON, kOpenEnd);
    if (!open_end && !is(c, STARTCON, kOpenEnd) && !is(c, TERMS, "3") && number_before(c, ENDCON, STARTCON))
        if (uint32_t r = c.raise_rule(31613, "If (this field <>99991231 (and STARTCON<>99991231) and TERMS <>3) for this "
                                      "contract then the date in this field must be equal to or after the date "
                                      "returned in STARTCON."))
            return r;
    if (is(c, RECID, "93942") && !open_end)
        if (uint32_t r = c.raise_rule(31622, "If RECID=93942 then this field must be 99991231")) return r;
    return 0;
}

}  // namespace contract
