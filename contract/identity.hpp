// RECID, INSTID, CAMPID, STAFFID and CONTID.
#pragma once

#include "checks.hpp"

namespace contract {

// Reads TERMS as well as RECID, so this result can change when only TERMS does.
template <class Check>
uint32_t validate(Check& c, of<RECID>) {
    if (!valid_code(c, RECID))
        if (uint32_t r = c.raise_rule(31543, "This field must contain a valid code.")) return r;
    // 93942 is refused everywhere: outside England by 31544, inside by 31618.
    const bool variant_9 = is(c, RECID, "93942");
    // Only outside England does this rule apply. If raise_rule returns 0, the value goes on to
    // 31545 and 31618 and can be raised again there.
    if (variant_9 && !c.country().england)
        if (uint32_t r = c.raise_rule(31544, "This field can only contain 93942 if institution is in England."))
            return r;
    // With TERMS=3, RECID=93042 is raised here although it may be a valid code; only 93142
    // satisfies the rule.
    if (is(c, TERMS, "3") && !is(c, RECID, "93142"))
        if (uint32_t r = c.raise_rule(31545, "If TERMS=3 then this field must be 93142.")) return r;
    if (variant_9)
        if (uint32_t r = c.raise_rule(31618, "This field must not contain 93942")) return r;
    return 0;
}

template <class Check>
uint32_t validate(Check& c, of<INSTID>) {
    if (!valid_code(c, INSTID))
        if (uint32_t r = c.raise_rule(31546, "The field must contain a valid current TELO HE institution identifier "
                                      "(see coding manual for all valid entries)."))
            return r;
    return 0;
}

template <class Check>
uint32_t validate(Check& c, of<CAMPID>) {
    // Looks at the first character of the text: a terminator there means that nothing was entered.
    if (engine::field_text(c, CAMPID)[0] == '\0')
        if (uint32_t r = c.raise_rule(31547, "This field must be completed.")) return r;
    const char first = character(c, CAMPID, 1);
    // The field must be a single printable character as well as in one of the two ranges. B and 7
    // pass; b and 0 do not.
    if (!engine::printable_within(c, CAMPID, 1) || !(between(first, 'A', 'Z') || between(first, '1', '9')))
        if (uint32_t r = c.raise_rule(33611, "This field must contain a valid character A-Z, 1-9.")) return r;
    return 0;
}

template <class Check>
uint32_t validate(Check& c, of<STAFFID>) {
    if (!engine::field_matches(c, STAFFID, "AAAAAAAAAAAAA"))
        if (uint32_t r = c.raise_rule(31548, "This field must contain exactly 13 characters")) return r;

    // Built once from the field, after the length check, and then asked about its three parts in
    // turn: characters 1 and 2, 3 to 6, and 7 to 12. Each part has its own rule, so the first bad
    // part decides what is reported.
    const engine::StaffIdentifier id(c, STAFFID);
    if (!id.prefix_ok())
        if (uint32_t r = c.raise_rule(31549, "Characters 1 and 2 of this field must be numeric or XX."))
            return r;
    if (!id.institution_ok())
        if (uint32_t r = c.raise_rule(31550, "Characters 3 to 6 of this field must be ((a current or historic TELO HE "
                                      "institution identifier plus 1000) or (if characters 3 and 4 are 00 then 5 "
                                      "and 6 must be numeric))."))
            return r;
    if (!id.serial_ok())
        if (uint32_t r = c.raise_rule(31551, "Characters 7 to 12 of this field must be numeric.")) return r;

    // Comes after the tests of the parts, so a letter among the digits is reported by its position
    // before the checksum is blamed.
    if (!engine::staffid_check_digit(c, STAFFID))
        if (uint32_t r = c.raise_rule(31552, "Character 13 of this field must pass the checksum test given in the coding "
                                      "manual."))
            return r;

    // All zeros is well formed in each part tested above, so only a comparison with the whole
    // value can single it out.
    if (is(c, STAFFID, "0000000000000"))
        if (uint32_t r = c.raise_rule(33609, "This field must not contain all zeros.")) return r;
    return 0;
}

template <class Check>
uint32_t validate(Check& c, of<CONTID>) {
    if (!engine::printable_within(c, CONTID, 20))
        if (uint32_t r = c.raise_rule(31553, "This field must contain a valid code.")) return r;
    // Needs both fields: CONTID=1 is required when RECID is 93942 and is otherwise not demanded.
    if (is(c, RECID, "93942") && !is(c, CONTID, "1"))
        if (uint32_t r = c.raise_rule(31620, "If RECID=93942 then this field must be 1.")) return r;
    return 0;
}

}  // namespace contract
