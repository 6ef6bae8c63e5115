// RECID, INSTID, CAMPID, STAFFID and CONTID.
#include "checks.hpp"
#include "contract_validators.hpp"

namespace contract {

using engine::raise_rule;

uint32_t validate_recid() {
    // The severity is set to 0 before any rule can be raised, and the other validators in this
    // file begin the same way.
    engine::set_severity(0);
    if (!is_valid_code(RECID))
        if (uint32_t r = raise_rule(31543, kError, "This field must contain a valid code.")) return r;
    // 93942 is refused everywhere: outside England by 31544, inside by 31618.
    const bool variant_9 = is(RECID, "93942");
    if (variant_9 && !engine::settings().england)
        if (uint32_t r = raise_rule(31544, kError, "This field can only contain 93942 if institution is in England."))
            return r;
    // Stands between the two refusals of 93942, so the order decides which rule is reported. In
    // England, 93942 with TERMS=3 gives 31545 first; with another TERMS it goes on to 31618.
    if (is(TERMS, "3") && !is(RECID, "93142"))
        if (uint32_t r = raise_rule(31545, kError, "If TERMS=3 then this field must be 93142.")) return r;
    if (variant_9)
        if (uint32_t r = raise_rule(31618, kError, "This field must not contain 93942")) return r;
    return 0;
}

uint32_t validate_instid() {
    engine::set_severity(0);
    if (!is_valid_code(INSTID))
        if (uint32_t r = raise_rule(31546, kError,
                                    "The field must contain a valid current TELO HE institution identifier "
                                    "(see coding manual for all valid entries)."))
            return r;
    return 0;
}

uint32_t validate_campid() {
    engine::set_severity(0);
    // An empty field gets its own rule, so that it is reported as missing and not as a wrong
    // character.
    if (engine::field_text(CAMPID)[0] == '\0')
        if (uint32_t r = raise_rule(31547, kError, "This field must be completed.")) return r;
    const char c = character(CAMPID, 1);
    // The digit range starts at 1, so 0 is refused, and so are lower-case letters.
    if (!engine::printable_within(1) || !(between(c, 'A', 'Z') || between(c, '1', '9')))
        if (uint32_t r = raise_rule(33611, kError, "This field must contain a valid character A-Z, 1-9.")) return r;
    return 0;
}

uint32_t validate_staffid() {
    engine::set_severity(0);
    if (!engine::match_mask("AAAAAAAAAAAAA", engine::field_text(STAFFID)))
        if (uint32_t r = raise_rule(31548, kError, "This field must contain exactly 13 characters")) return r;

    // Characters 1 to 12, read once; 0 marks a position past the field's end.
    char c[13] = {};
    const char* first = engine::field_text(STAFFID);
    // Stores from index 1, so c[k] is character k as the rule texts count them. The loop stops at
    // the end of a short field and leaves the remaining positions at 0.
    for (uint32_t k = 0; k < 12 && first[k] != '\0'; ++k) c[k + 1] = first[k];

    // The pair must be of one kind: 07 and XX pass, X7 does not.
    if (!(is_digit(c[1]) && is_digit(c[2])) && !(c[1] == 'X' && c[2] == 'X'))
        if (uint32_t r = raise_rule(31549, kError, "Characters 1 and 2 of this field must be numeric or XX.")) return r;

    const char institution[5] = {c[3], c[4], c[5], c[6], '\0'};
    // The second way to pass: 0012 is accepted for its two leading zeros and two digits, without
    // needing a match in historic_institution.
    const bool zero_prefixed = c[3] == '0' && c[4] == '0' && is_digit(c[5]) && is_digit(c[6]);
    if (!engine::historic_institution(institution) && !zero_prefixed)
        if (uint32_t r = raise_rule(31550, kError,
                                    "Characters 3 to 6 of this field must be ((a current or historic TELO HE "
                                    "institution identifier plus 1000) or (if characters 3 and 4 are 00 then 5 "
                                    "and 6 must be numeric))."))
            return r;

    bool serial_digits = true;
    // All six positions must be digits. A position past the end holds 0, which is not the
    // character '0', so a short field fails here too.
    for (int k = 7; k <= 12; ++k) serial_digits = serial_digits && is_digit(c[k]);
    if (!serial_digits)
        if (uint32_t r = raise_rule(31551, kError, "Characters 7 to 12 of this field must be numeric.")) return r;

    if (!engine::staffid_check_digit())
        if (uint32_t r = raise_rule(31552, kError,
                                    "Character 13 of this field must pass the checksum test given in the coding "
                                    "manual."))
            return r;

    // Thirteen zeros satisfy the prefix, institution and serial tests above, since 00 is numeric
    // and 0000 has the zero prefix, so they need a rule of their own.
    if (is(STAFFID, "0000000000000"))
        if (uint32_t r = raise_rule(33609, kError, "This field must not contain all zeros.")) return r;
    return 0;
}

uint32_t validate_contid() {
    engine::set_severity(0);
    if (!engine::printable_within(20))
        if (uint32_t r = raise_rule(31553, kError, "This field must contain a valid code.")) return r;
    // The comparison is with the whole text, so 01 would not do for 1.
    if (is(RECID, "93942") && !is(CONTID, "1"))
        if (uint32_t r = raise_rule(31620, kError, "If RECID=93942 then this field must be 1.")) return r;
    return 0;
}

}  // namespace contract
