// RECID, INSTID and STAFFID.
#pragma once

#include "staff_checks.hpp"

namespace staff {

template <class Check>
uint32_t validate(Check& c, of<RECID>) {
    // This is a comparison with one constant, so a change of record code means changing both the
    // test and the message.
    if (!is(c, RECID, "93041"))
        if (uint32_t r = c.raise_rule(33603, "This field must contain 93041.")) return r;
    return 0;
}

template <class Check>
uint32_t validate(Check& c, of<INSTID>) {
    // An unlisted institution gets one breach here, and no other rule looks at this field.
    if (!valid_code(c, INSTID))
        if (uint32_t r = c.raise_rule(33604,
                               "The field must contain a valid current TELO HE institution identifier (see coding "
                               "manual for all valid entries)."))
            return r;
    return 0;
}

template <class Check>
uint32_t validate(Check& c, of<STAFFID>) {
    // Length is settled before any position is examined. A non-zero result from raise_rule stops
    // the check here, and a zero lets the positional rules report as well.
    if (!engine::field_matches(c, STAFFID, "AAAAAAAAAAAAA"))
        if (uint32_t r = c.raise_rule(33559, "This field must contain exactly 13 characters")) return r;
    const engine::StaffIdentifier id(c, STAFFID);
    if (!id.prefix_ok())
        if (uint32_t r = c.raise_rule(33560, "Characters 1 and 2 of this field must be numeric or XX.")) return r;
    // Two forms pass, as the message says: a known institution number with 1000 added, such as
    // 1045 for 0045, or 00 followed by two digits.
    if (!id.institution_ok())
        if (uint32_t r =
                c.raise_rule(33605,
                      "Characters 3 to 6 of this field must be ((a current or historic TELO HE institution identifier "
                      "plus 1000) or (if characters 3 and 4 are 00 then 5 and 6 must be numeric))."))
            return r;
    if (!id.serial_ok())
        if (uint32_t r = c.raise_rule(33606, "Characters 7 to 12 of this field must be numeric.")) return r;
    // This is independent of the tests above, so an identifier with a bad serial can be reported
    // for its check digit too.
    if (!engine::staffid_check_digit(c, STAFFID))
        if (uint32_t r =
                c.raise_rule(33607, "Character 13 of this field must pass the checksum test given in the coding manual."))
            return r;
    // It stands last, so an identifier of thirteen zeroes meets the other rules first.
    if (is(c, STAFFID, "0000000000000"))
        if (uint32_t r = c.raise_rule(33610, "This field must not contain all zeroes.")) return r;
    return 0;
}

}  // namespace staff
