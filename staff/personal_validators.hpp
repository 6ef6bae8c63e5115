// BIRTHDTE to DISABLED: birth date, gender, nationality, ethnicity, national
// identity and disability.
#pragma once

#include "staff_checks.hpp"

namespace staff {
// Rules are tried in order and the first non-zero answer from raise_rule is returned at once. Zero
// at the end does not mean the date is valid, only that no breach asked to stop.
template <class Check>
uint32_t validate(Check& c, of<BIRTHDTE>) {
    const FieldDate d(c, BIRTHDTE);
    // The format test uses the date already read into d, and 99991231 is let past it.
    if (!yyyymmdd(c, BIRTHDTE, d) && !d.open_end())
        if (uint32_t r =
                c.raise_rule(33562, "This field must contain a date in the format YYYYMMDD, or be 99991231 or 19010101."))
            return r;
    // The cut-off is a fixed date in the code, written day first, while the field and the message
    // have the year first.
    if (!d.open_end() && d.on_or_after("01/08/1992"))
        if (uint32_t r = c.raise_rule(33563, "If BIRTHDTE<>99991231 or <>19010101 then BIRTHDTE must be before 19920801."))
            return r;
    // The exception for 1 January 1901 is needed only in this rule, because that date is earlier
    // than the lower limit. A birth date of 19170731 is refused and the next day is accepted.
    if (!d.open_end() && !d.is("01/01/1901") && d.on_or_before("31/07/1917"))
        if (uint32_t r = c.raise_rule(33564, "If BIRTHDTE<>99991231 or <>19010101 then BIRTHDTE must be after 19170731."))
            return r;
    return 0;
}

template <class Check>
uint32_t validate(Check& c, of<GENDER>) {
    return code_only(c, GENDER, 33565);
}

// Two causes share one rule number: a code missing from the list and one of the four refused
// codes. Only the value shown tells them apart.
template <class Check>
uint32_t validate(Check& c, of<NATION>) {
    // The four home-nation codes are refused even when the code list has them.
    if (!valid_code(c, NATION) || is_any(c, NATION, "5826", "6826", "7826", "8826"))
        if (uint32_t r = c.raise_rule(33566,
                               "This field must contain a valid code (see coding manual for all valid entries) with "
                               "the exception of 5826, 6826, 7826 and 8826."))
            return r;
    return 0;
}

template <class Check>
uint32_t validate(Check& c, of<ETHNIC>) {
    const engine::Countries where = c.country();
    if (!valid_code(c, ETHNIC))
        if (uint32_t r = c.raise_rule(33567, "This field must contain a valid code.")) return r;
    // The flags are those of the countries where 13 is refused. With only Scotland set, the test
    // is false and 13 stands.
    if ((where.england || where.wales || where.northern_ireland) && is(c, ETHNIC, "13"))
        if (uint32_t r =
                c.raise_rule(33568,
                      "If this institution is in England, Wales or Northern Ireland then this field must not be 13."))
            return r;
    // Scotland takes the place of Northern Ireland in this list, so 14 stands only when none of
    // these three flags is set.
    if ((where.england || where.wales || where.scotland) && is(c, ETHNIC, "14"))
        if (uint32_t r =
                c.raise_rule(33569, "If this institution is in England, Wales or Scotland then this field must not be 14."))
            return r;
    return 0;
}

template <class Check>
uint32_t validate(Check& c, of<NATID1>) {
    const engine::Countries where = c.country();
    if (!valid_code(c, NATID1))
        if (uint32_t r = c.raise_rule(33570, "This field must contain a valid code.")) return r;
    // For Wales alone, this and the next rule are the only limits on a valid code, since the last
    // rule needs another country's flag.
    if (where.wales && is(c, NATID1, "X"))
        if (uint32_t r = c.raise_rule(33571, "If this institution is in Wales then this field must not be X.")) return r;
    // The two fields are checked against each other from both sides. NATID1 U with NATID2 S is
    // reported here and again under NATID2.
    if (is_any(c, NATID2, "B", "E", "I", "O", "S", "W") && is_any(c, NATID1, "X", "R", "U"))
        if (uint32_t r = c.raise_rule(33572, "If NATID2=B,E,I,O,S or W then this field must not be X,R or U.")) return r;
    // Any value but X is refused outside Wales, even one the code list holds.
    if ((where.england || where.scotland || where.northern_ireland) && !is(c, NATID1, "X"))
        if (uint32_t r = c.raise_rule(33573, "If this institution is in England, Scotland or Northern Ireland then this field must be X."))
            return r;
    return 0;
}

template <class Check>
uint32_t validate(Check& c, of<NATID2>) {
    if (!valid_code(c, NATID2))
        if (uint32_t r = c.raise_rule(33574, "This field must contain a valid code.")) return r;
    // Turns on the Wales setting alone, so it also applies with no country set.
    if (!c.country().wales && !is(c, NATID2, "X"))
        if (uint32_t r = c.raise_rule(33575, "If this institution is in England, Scotland or Northern Ireland then this field must be X."))
            return r;
    // NATID1 is read whether or not it passed its own check. Outside Wales a NATID2 of E beside
    // NATID1 X breaks both this rule and the one above.
    if (is_any(c, NATID1, "X", "R", "U") && !is(c, NATID2, "X"))
        if (uint32_t r = c.raise_rule(33576, "If NATID1=X, R or U then this field must be X.")) return r;
    return 0;
}

template <class Check>
uint32_t validate(Check& c, of<DISABLED>) {
    return code_only(c, DISABLED, 33577);
}

}  // namespace staff
