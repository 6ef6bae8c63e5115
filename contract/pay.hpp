// SPOINT, SALREF, NHSCON, NHSCONGR, HSPEC and HEIJOINT.
#pragma once

#include "checks.hpp"

namespace contract {

// A pay-scale point: a scale letter and a two-digit point on that scale.
// Welsh institutions have a shorter C scale.
template <class Check>
bool is_scale_point(Check& c, uint32_t field, bool wales) {
    if (!engine::field_matches(c, field, "Cnn")) return false;
    const char* text = engine::field_text(c, field);
    // Turns the two digits into a number: I47 gives 4 * 10 + 7 = 47.
    const int point = (text[1] - '0') * 10 + (text[2] - '0');
    switch (text[0]) {
        case 'I':
            return point == 4 || (point >= 6 && point <= 92);
        case 'F':
            return point >= 1 && point <= 51;
        case 'C':
            // C22 is valid everywhere, while C23 to C33 are valid only when wales is false.
            return point >= 1 && point <= (wales ? 22 : 33);
        default:
            return false;
    }
}

// Activity k's cost centre makes the contract a clinical one.
template <class Check>
bool clinical_pair(Check& c, uint32_t act, uint32_t centre) {
    // Needs activity 2A together with a centre from 01 to 09 or 29. Activity 2A with centre 10
    // does not count, nor does centre 05 under another activity.
    return is(c, act, "2A") && (number_in(c, centre, 1, 9) || is(c, centre, "29"));
}

// SPOINT and SALREF exclude each other, and each field checks this from its own side: if both are
// filled, 31617 is the rule here and 31623 the one for SALREF. XXX with XXXXXXX passes both.
template <class Check>
uint32_t validate(Check& c, of<SPOINT>) {
    const bool xxx = is(c, SPOINT, "XXX");
    if (!is_scale_point(c, SPOINT, c.country().wales) && !xxx)
        if (uint32_t r = c.raise_rule(31576, "This field must contain a valid code or XXX.")) return r;
    if (!is(c, SALREF, "XXXXXXX") && !xxx)
        if (uint32_t r =
                c.raise_rule(31617, "If SALREF<>XXXXXXX for this contract then this field must be XXX"))
            return r;
    if (character(c, SPOINT, 1) == 'I')
        if (uint32_t r = c.raise_rule(33613,
                                      "Is it possible for a non-interim pay scale to be provided for this member of "
                                      "staff?"))
            return r;
    return 0;
}

template <class Check>
uint32_t validate(Check& c, of<SALREF>) {
    const bool unpaid = is(c, SALREF, "XXXXXXX");
    // The leading zero is required as well as the number: 0025000 passes, 1250000 does not. Zero
    // itself is within this range and is refused further down by 31579.
    if (!unpaid && !(number_in(c, SALREF, 0, 9999999) && character(c, SALREF, 1) == '0'))
        if (uint32_t r = c.raise_rule(31577, "This field must contain a whole number left-padded with zeroes or XXXXXXX."))
            return r;
    // Compared as texts, as the limits are written: for seven digits this is
    // the numeric order.
    const int against_max = engine::field_order(c, SALREF, "0300000");
    // The limit itself is allowed: 0300000 passes and 0300001 is raised. The test for unpaid is
    // needed because X sorts after the digits, so XXXXXXX would otherwise count as above the
    // maximum.
    if (!unpaid && against_max > 0)
        if (uint32_t r = c.raise_rule(31578, "If this field <> XXXXXXX then this field must not be greater than 0300000."))
            return r;
    if (is(c, SALREF, "0000000"))
        if (uint32_t r = c.raise_rule(31579, "This field must NOT be 0000000")) return r;
    if (!is(c, SPOINT, "XXX") && !unpaid)
        if (uint32_t r =
                c.raise_rule(31623, "If SPOINT<>XXX for this contract then this field must be XXXXXXX"))
            return r;
    // Needs no exemption for XXXXXXX, which sorts above 0001000. The value 0000999 is raised and
    // 0001000 is not. kRules lists 31624 as a warning, and it comes last, after the rules that are
    // not.
    if (engine::field_order(c, SALREF, "0001000") < 0)
        if (uint32_t r = c.raise_rule(31624,
                                      "If this field is <0001000 is the annual full-time equivalent salary being "
                                      "returned?"))
            return r;
    return 0;
}

template <class Check>
uint32_t validate(Check& c, of<NHSCON>) {
    if (!valid_code(c, NHSCON))
        if (uint32_t r = c.raise_rule(31580, "This field must contain a valid code.")) return r;
    // Any one of the three activities is enough: ACT2=2A with CCENTRE2=29 forbids X even if the
    // other two are not clinical. TERMS=3 lifts the rule altogether.
    if (is(c, NHSCON, "X") && !is(c, TERMS, "3") &&
        (clinical_pair(c, ACT1, CCENTRE1) || clinical_pair(c, ACT2, CCENTRE2) || clinical_pair(c, ACT3, CCENTRE3)))
        if (uint32_t r = c.raise_rule(31581, "If ((ACT1=2A and CCENTRE1=01-09, or 29) or (ACT2=2A and CCENTRE2=01-09, or 29) "
                                      "or (ACT3=2A and CCENTRE3=01-09, or 29) and TERMS <> 3) for this contract then "
                                      "this field must not be X."))
            return r;
    return 0;
}

template <class Check>
uint32_t validate(Check& c, of<NHSCONGR>) {
    if (!valid_code(c, NHSCONGR))
        if (uint32_t r = c.raise_rule(31582, "This field must contain a valid code.")) return r;
    // XX is refused only when NHSCON and HSPEC both call for a grade. With NHSCON=2, an HSPEC of
    // 05 or 21 raises the rule, while 14 leaves XX allowed.
    if (is(c, NHSCONGR, "XX") && !is(c, TERMS, "3") && number_in(c, NHSCON, 1, 3) &&
        (number_in(c, HSPEC, 1, 13) || is(c, HSPEC, "21")))
        if (uint32_t r = c.raise_rule(31583, "If ((NHSCON=1,2 or 3) and (HSPEC=01-13 or 21) and TERMS<>3) for this contract "
                                      "then this field must not be XX."))
            return r;
    return 0;
}

template <class Check>
uint32_t validate(Check& c, of<HSPEC>) {
    if (!valid_code(c, HSPEC))
        if (uint32_t r = c.raise_rule(31584, "This field must contain a valid code.")) return r;
    // Wider than the rule for NHSCONGR: NHSCON from 1 to 3 is enough by itself to require a value
    // here, unless TERMS is 3.
    if (is(c, HSPEC, "XX") && !is(c, TERMS, "3") && number_in(c, NHSCON, 1, 3))
        if (uint32_t r = c.raise_rule(31585, "If ((NHSCON=1,2 or 3) and TERMS<>3) for this contract then this field must not "
                                      "be XX."))
            return r;
    return 0;
}

template <class Check>
uint32_t validate(Check& c, of<HEIJOINT>) {
    // XXXX is accepted by a comparison of its own, so the field may be left unused whatever
    // valid_code says of that text.
    if (!valid_code(c, HEIJOINT) && !is(c, HEIJOINT, "XXXX"))
        if (uint32_t r = c.raise_rule(31586, "This field must contain a valid code (see coding manual for all valid entries) "
                                      "or XXXX."))
            return r;
    return 0;
}

}  // namespace contract
