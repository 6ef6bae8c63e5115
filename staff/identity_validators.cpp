// RECID, INSTID and STAFFID.
#include "staff_checks.hpp"
#include "staff_validators.hpp"

namespace staff {

uint32_t validate_recid(engine::CheckContext& c) {
    // The value is fixed, so no code list is consulted.
    if (!text_is(c, RECID, "93041"))
        if (uint32_t r = raise(c, 33603, "This field must contain 93041.")) return r;
    return 0;
}

uint32_t validate_instid(engine::CheckContext& c) {
    if (!valid_code(c, INSTID))
        if (uint32_t r = raise(c, 33604,
                               "The field must contain a valid current TELO HE institution identifier (see coding "
                               "manual for all valid entries)."))
            return r;
    return 0;
}

uint32_t validate_staffid(engine::CheckContext& c) {
    // The mask has one A for each of the 13 characters required. It comes first because the later
    // tests pick characters by position, though they still run on a value of another length when
    // raise returns 0.
    if (!engine::match_mask("AAAAAAAAAAAAA", engine::field_text(c, STAFFID)))
        if (uint32_t r = raise(c, 33559, "This field must contain exactly 13 characters")) return r;
    // One StaffIdentifier serves the prefix, institution and serial tests below.
    const engine::StaffIdentifier id(c, STAFFID);
    if (!id.prefix_ok())
        if (uint32_t r = raise(c, 33560, "Characters 1 and 2 of this field must be numeric or XX.")) return r;
    // By the rule's wording, institution 0123 appears as 1123, and a value such as 0012 is
    // accepted because it starts with 00 and ends in digits.
    if (!id.institution_ok())
        if (uint32_t r =
                raise(c, 33605,
                      "Characters 3 to 6 of this field must be ((a current or historic TELO HE institution identifier "
                      "plus 1000) or (if characters 3 and 4 are 00 then 5 and 6 must be numeric))."))
            return r;
    if (!id.serial_ok())
        if (uint32_t r = raise(c, 33606, "Characters 7 to 12 of this field must be numeric.")) return r;
    // The check digit is worked out from the field itself, not from id.
    if (!engine::staffid_check_digit(c, STAFFID))
        if (uint32_t r =
                raise(c, 33607, "Character 13 of this field must pass the checksum test given in the coding manual."))
            return r;
    // All zeroes fits the prefix, institution and serial rules as they are worded, so it needs a
    // rule of its own.
    if (text_is(c, STAFFID, "0000000000000"))
        if (uint32_t r = raise(c, 33610, "This field must not contain all zeroes.")) return r;
    return 0;
}

}  // namespace staff
