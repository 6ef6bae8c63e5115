// STARTCON and ENDCON.
#include "checks.hpp"
#include "contract_validators.hpp"

namespace contract {

namespace {

const char kOpenEnd[] = "99991231";
const char kFormatText[] = "This field must contain a date in the format YYYYMMDD, or be 99991231.";
const char kLateText[] = "The date in this field must be <= 20080731.";

// The two checks both date fields share: the format (an eight-digit date,
// or 31/12/9999 in any layout) and the census date. Returns the rule raised.
uint32_t check_date(engine::CheckContext& c, uint32_t field, uint32_t format_rule, uint32_t late_rule) {
    const engine::FieldDate date(c, field);
    const bool eight_digits = engine::match_mask("nnnnnnnn", engine::field_text(c, field));
    if ((!eight_digits || date.none()) && !date.open_end())
        if (uint32_t r = c.raise_rule(format_rule, kError, kFormatText)) return r;
    // A date that does not parse (its format rule ignored) is never late.
    if (!date.open_end() && date.after("31/07/2008"))
        if (uint32_t r = c.raise_rule(late_rule, kError, kLateText)) return r;
    return 0;
}

}  // namespace

uint32_t validate_startcon(engine::CheckContext& c) {
    if (uint32_t r = check_date(c, STARTCON, 31587, 31588)) return r;
    const bool open_end = is(c, STARTCON, kOpenEnd);
    if (is(c, RECID, "93942") && !open_end)
        if (uint32_t r = c.raise_rule(31621, kError, "If RECID=93942 then this field must be 99991231")) return r;
    if (is(c, RECID, "93042") && open_end)
        if (uint32_t r = c.raise_rule(31625, kError, "If RECID=93042 then this field must NOT be 99991231.")) return r;
    return 0;
}

uint32_t validate_endcon(engine::CheckContext& c) {
    if (uint32_t r = check_date(c, ENDCON, 31589, 31590)) return r;
    const bool open_end = is(c, ENDCON, kOpenEnd);
    // Unsigned like the other whole-number date comparisons.
    if (!open_end && !is(c, STARTCON, kOpenEnd) && !is(c, TERMS, "3") &&
        static_cast<uint32_t>(engine::field_long(c, ENDCON)) < static_cast<uint32_t>(engine::field_long(c, STARTCON)))
        if (uint32_t r = c.raise_rule(31613, kError,
                                      "If (this field <>99991231 (and STARTCON<>99991231) and TERMS <>3) for this "
                                      "contract then the date in this field must be equal to or after the date "
                                      "returned in STARTCON."))
            return r;
    if (is(c, RECID, "93942") && !open_end)
        if (uint32_t r = c.raise_rule(31622, kError, "If RECID=93942 then this field must be 99991231")) return r;
    return 0;
}

}  // namespace contract
