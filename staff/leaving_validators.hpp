// DATELEFT to TOTSAL: leaving, research activity and salary.
#pragma once

#include "staff_checks.hpp"

namespace staff {
// Destinations that mean the member of staff has left.
template <class Check>
bool left_destination(Check& c) {
    // This feeds rule 33594 alone. LEDEST 15 and 21 count as having left and 16 to 20 do not.
    return number_in(c, LEDEST, 1, 15) || number_in(c, LEDEST, 21, 22) ||
           is_any(c, LEDEST, "31", "99");
}

// A two-digit unit listed for UOA followed by one of its letters.
template <class Check>
bool unit_of_assessment(Check& c) {
    // The order of the tests protects the read of the third character: a value of one character
    // stops at the second test. A value of two gives the terminator as its letter and is refused.
    const char* t = engine::field_text(c, UOA);
    if (t[0] == '\0' || t[1] == '\0') return false;
    const char letter = t[2];
    if (letter != 'A' && letter != 'B' && letter != 'C' && letter != 'Z') return false;
    // Only the two digits are looked up, so the code list needs one entry per unit, not one for
    // each letter.
    return code_in(c, UOA, engine::field_part(c, UOA, 0, 2));
}

template <class Check>
uint32_t validate(Check& c, of<DATELEFT>) {
    const FieldDate d(c, DATELEFT);
    // There is no exemption for the open-ended date here, which the other dates have in their
    // format rule.
    if (!yyyymmdd(c, DATELEFT, d))
        if (uint32_t r = c.raise_rule(33592, "This field must contain a date in the format YYYYMMDD.")) return r;
    // Both ends are accepted, so 20060731 passes and 20060730 does not. The open-ended date is
    // outside the range and is let through by name.
    if (!d.none() && !d.within("31/07/2006", "31/07/2008") && !d.open_end())
        if (uint32_t r = c.raise_rule(33593, "This field must contain a valid date between 20060731 and 20080731 (inclusive) or 99991231"))
            return r;
    // A destination says the person has gone, so an open-ended date contradicts it: LEDEST 07 with
    // 99991231 breaks the rule.
    if (left_destination(c) && d.open_end())
        if (uint32_t r = c.raise_rule(33594, "If LEDEST=01-15, 21,22,31 or 99 then this field must not be 99991231."))
            return r;
    // Without the test on DATEFHEI, a start date of 99991231 would make every real leaving date
    // look too early.
    if (!d.open_end() && !FieldDate(c, DATEFHEI).open_end() && number_before(c, DATELEFT, DATEFHEI))
        if (uint32_t r = c.raise_rule(33595,
                               "If this field <> 99991231 (and DATEFHEI<>99991231) then the date in this field must be "
                               "equal to or after the date returned in DATEFHEI."))
            return r;
    return 0;
}

template <class Check>
uint32_t validate(Check& c, of<LEDEST>) {
    return code_only(c, LEDEST, 33596);
}

template <class Check>
uint32_t validate(Check& c, of<RESACT>) {
    return code_only(c, RESACT, 33597);
}

template <class Check>
uint32_t validate(Check& c, of<UOA>) {
    // XXX is not a unit with a letter, so it is allowed separately here and then refused below
    // where RESACT calls for a unit.
    if (!is(c, UOA, "XXX") && !unit_of_assessment(c))
        if (uint32_t r =
                c.raise_rule(33598,
                      "This field must contain a valid code consisting of a two-digit number (in the range 01 - 67 or "
                      "99) or XXX. The two-digit number must be followed by a letter in the range of A,B,C or Z."))
            return r;
    // RESACT is compared as a number and UOA as text. Other RESACT values put no demand on UOA.
    if (number_in(c, RESACT, 1, 2) && is(c, UOA, "XXX"))
        if (uint32_t r = c.raise_rule(33599, "If RESACT=1 or 2 then this field must not be XXX.")) return r;
    return 0;
}

template <class Check>
uint32_t validate(Check& c, of<TOTSAL>) {
    // The field has a single permitted value, so no other field is consulted.
    if (!is(c, TOTSAL, "9999999"))
        if (uint32_t r = c.raise_rule(33600, "This field must contain 9999999.")) return r;
    return 0;
}

}  // namespace staff
