// TERMS, MOEMP, ACEMPFUN, CONFTE, TCHWLH, GRADE, SMPH, SOBS, PSCAG and SSOBS.
#pragma once

#include "checks.hpp"

namespace contract {

// Activities for which the functional and grade fields must be left as X/XX.
// 1, 2B, 3A, 3B, 3C, 4A, 4B, 5, 6, 7, 8, 9 or XX, read character by character.
template <class Check>
bool is_listed_activity(Check& c, uint32_t field) {
    // Each test of t[2] follows a match on t[1], so the reading never passes the terminating NUL.
    // An empty text falls to default and is not listed. "2A" fails because t[1] is not 'B', and
    // "10" because t[1] is not NUL. As 2A is outside the list, any_2a and all_listed can never
    // both hold.
    const char* t = engine::field_text(c, field);
    switch (t[0]) {
        case '1':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            return t[1] == '\0';
        case '2':
            return t[1] == 'B' && t[2] == '\0';
        case '3':
            return (t[1] == 'A' || t[1] == 'B' || t[1] == 'C') && t[2] == '\0';
        case '4':
            return (t[1] == 'A' || t[1] == 'B') && t[2] == '\0';
        case 'X':
            return t[1] == 'X' && t[2] == '\0';
        default:
            return false;
    }
}

// Shared by rules 31614 and 31615, whose fields use a single X; GRADE must be XX and carries its
// own wording.
inline constexpr char kListedText[] =
    "If (ACT1 and ACT2 and ACT3 = 1, 2B, 3A, 3B, 3C, 4A, 4B, 5, 6, 7, 8, 9 or XX) for this contract then this field "
    "must be X";

// What the terms and grade rules need to know about ACT1..ACT3.
struct Activities {
    bool any_2a;      // at least one activity is 2A
    bool all_listed;  // every activity is in the list that demands X / XX
};

// Three validators ask, so the answer is kept for the line.
inline constexpr uint32_t kActivitiesFact = 0;

// Gives the same answer whether it is worked out or taken from the kept value, so the validators
// that ask may run in any order.
template <class Check>
Activities read_activities(Check& c) {
    // A negative value means nothing is kept yet. 0 is a real answer (no 2A, and some activity
    // outside the list), so the test must be >= 0 and not > 0.
    if (const int32_t kept = engine::line_fact(c, kActivitiesFact); kept >= 0)
        return Activities{(kept & 1) != 0, (kept & 2) != 0};
    // The starting values are the neutral ones for the "or" and the "and" folded over the three
    // fields below.
    Activities a{false, true};
    for (uint32_t field : {ACT1, ACT2, ACT3}) {
        a.any_2a = a.any_2a || is(c, field, "2A");
        a.all_listed = a.all_listed && is_listed_activity(c, field);
    }
    // Bit 0 holds any_2a and bit 1 all_listed, matching the unpacking above. With ACT1=2A, ACT2=1
    // and ACT3=XX the value kept is 1; with 1, 5 and XX it is 2.
    engine::keep_line_fact(c, kActivitiesFact, (a.any_2a ? 1 : 0) | (a.all_listed ? 2 : 0));
    return a;
}

// Here and in the validators below, a nonzero result from raise_rule ends the validator with that
// rule, while 0 lets the next check run. The order of the checks therefore decides which rule is
// returned, and a later check cannot assume that the code passed the first one.
template <class Check>
uint32_t validate(Check& c, of<TERMS>) {
    if (!valid_code(c, TERMS))
        if (uint32_t r = c.raise_rule(31554, "This field must contain a valid code.")) return r;
    const bool terms3 = is(c, TERMS, "3");
    if (is(c, RECID, "93142") && !terms3)
        if (uint32_t r = c.raise_rule(31555, "If RECID=93142 then this field must be 3.")) return r;
    // The counterpart of rule 31557 on MOEMP: 5 is tied to TERMS=3 from this side, while 3 and 4
    // are left free to appear with other terms.
    if (is(c, MOEMP, "5") && !terms3)
        if (uint32_t r = c.raise_rule(33612, "If MOEMP=5 then this field must be 3.")) return r;
    return 0;
}

template <class Check>
uint32_t validate(Check& c, of<MOEMP>) {
    if (!valid_code(c, MOEMP))
        if (uint32_t r = c.raise_rule(31556, "This field must contain a valid code.")) return r;
    if (is(c, TERMS, "3") && !number_in(c, MOEMP, 3, 5))
        if (uint32_t r = c.raise_rule(31557, "If TERMS=3 then this field must be 3,4 or 5.")) return r;
    return 0;
}

// The two activity rules cannot both apply, since one needs a 2A and the other needs none. With a
// 2A and TERMS=3, neither restricts the field.
template <class Check>
uint32_t validate(Check& c, of<ACEMPFUN>) {
    if (!valid_code(c, ACEMPFUN))
        if (uint32_t r = c.raise_rule(31558, "This field must contain a valid code.")) return r;
    const Activities act = read_activities(c);
    const bool x = is(c, ACEMPFUN, "X");
    if (act.any_2a && !is(c, TERMS, "3") && x)
        if (uint32_t r = c.raise_rule(31559, "If ((ACT1 or ACT2 or ACT3 =2A) and TERMS<>3) for this contract then this field "
                                      "must not be X."))
            return r;
    if (act.all_listed && !x)
        if (uint32_t r = c.raise_rule(31614, kListedText)) return r;
    return 0;
}

// The end date picks the demand: up to and including 20070731 the field must be 000.0, after it
// anything but 000.0.
template <class Check>
uint32_t validate(Check& c, of<CONFTE>) {
    if (!engine::percent_in_range(c, CONFTE, 0))
        if (uint32_t r = c.raise_rule(31560, "This field must contain a valid code.")) return r;
    // Unsigned on purpose: a negative end date counts as a late one.
    const uint32_t end = static_cast<uint32_t>(engine::field_long(c, ENDCON));
    const bool open_end = is(c, ENDCON, "99991231");
    const bool zero = is(c, CONFTE, "000.0");
    // The open end date 99991231 is also greater than 20070731, so it is excluded here to be
    // reported under its own rule, 31562. An end date of -1 becomes 4294967295 and lands in this
    // branch.
    if (end > 20070731u && !open_end && zero)
        if (uint32_t r =
                c.raise_rule(31561, "If ENDCON>20070731 for this contract then this field must not be 000.0"))
            return r;
    if (open_end && zero)
        if (uint32_t r =
                c.raise_rule(31562, "If ENDCON=99991231 for this contract then this field must not be 000.0"))
            return r;
    if (end <= 20070731u && !zero)
        if (uint32_t r =
                c.raise_rule(31563, "If ENDCON<=20070731 for this contract then this field must be 000.0"))
            return r;
    return 0;
}

// Only Wales can need a real code here; the other three countries demand X whatever the activities
// are.
template <class Check>
uint32_t validate(Check& c, of<TCHWLH>) {
    if (!valid_code(c, TCHWLH))
        if (uint32_t r = c.raise_rule(31564, "This field must contain a valid code.")) return r;
    const engine::Countries where = c.country();
    const Activities act = read_activities(c);
    const bool x = is(c, TCHWLH, "X");
    if (where.wales && x && act.any_2a && !is(c, TERMS, "3"))
        if (uint32_t r = c.raise_rule(31565, "If ((ACT1 or ACT2 or ACT3 =2A) and TERMS<>3) for this contract  and the "
                                      "institution is in Wales then this field must not be X."))
            return r;
    // This comes before the activity list check, so outside Wales a field that is not X meets rule
    // 31566 first. When no country flag is set, only the code and list checks can raise.
    if ((where.england || where.scotland || where.northern_ireland) && !x)
        if (uint32_t r = c.raise_rule(31566, "If this institution is in England, Scotland or Northern Ireland then this field "
                                      "must be X."))
            return r;
    // Not limited by country: a Welsh contract whose activities are all listed must hold X as
    // well.
    if (act.all_listed && !x)
        if (uint32_t r = c.raise_rule(31615, kListedText)) return r;
    return 0;
}

// Follows the same pattern as ACEMPFUN, with XX as the "not applicable" code in place of X.
template <class Check>
uint32_t validate(Check& c, of<GRADE>) {
    if (!valid_code(c, GRADE))
        if (uint32_t r = c.raise_rule(31567, "This field must contain a valid code.")) return r;
    const Activities act = read_activities(c);
    const bool xx = is(c, GRADE, "XX");
    if (act.any_2a && !is(c, TERMS, "3") && xx)
        if (uint32_t r = c.raise_rule(31568, "If ((ACT1 or ACT2 or ACT3 =2A) and TERMS<>3) for this contract then this field "
                                      "must not be XX."))
            return r;
    if (act.all_listed && !xx)
        if (uint32_t r =
                c.raise_rule(31608, "If (ACT1 and ACT2 and ACT3 = 1, 2B, 3A, 3B, 3C, 4A, 4B, 5, 6, 7, 8, 9 or XX) for "
                             "this contract then this field must be XX."))
            return r;
    return 0;
}

// The last two rules are converses, so together they demand X exactly when TERMS is 3.
template <class Check>
uint32_t validate(Check& c, of<SMPH>) {
    if (!valid_code(c, SMPH))
        if (uint32_t r = c.raise_rule(31569, "This field must contain a valid code.")) return r;
    const bool terms3 = is(c, TERMS, "3");
    const bool x = is(c, SMPH, "X");
    if (!terms3 && x)
        if (uint32_t r = c.raise_rule(31609, "If TERMS<>3 for this contract then this field must not be X."))
            return r;
    if (terms3 && !x)
        if (uint32_t r = c.raise_rule(31616, "If TERMS=3 for this contract then this field must be X"))
            return r;
    return 0;
}

// Unlike SMPH this works one way only: TERMS=3 permits XX but does not require it.
template <class Check>
uint32_t validate(Check& c, of<SOBS>) {
    if (!valid_code(c, SOBS))
        if (uint32_t r = c.raise_rule(31570, "This field must contain a valid code.")) return r;
    if (!is(c, TERMS, "3") && is(c, SOBS, "XX"))
        if (uint32_t r = c.raise_rule(31610, "If TERMS<>3 for this contract then this field must not be XX."))
            return r;
    return 0;
}

// Ties the percentage to SOBS and SSOBS: 100.0 goes with SOBS=01 and with no other SOBS value.
template <class Check>
uint32_t validate(Check& c, of<PSCAG>) {
    const bool xxxxx = is(c, PSCAG, "XXXXX");
    // XXXXX is the one text accepted without being a percentage, so the flag is worked out before
    // the range check.
    if (!engine::percent_in_range(c, PSCAG, 0) && !xxxxx)
        if (uint32_t r = c.raise_rule(31571, "This field must be a 5 character code with one decimal place in the format "
                                      "nnn.n in the range 000.0 to 100.0 or XXXXX."))
            return r;
    const bool sobs01 = is(c, SOBS, "01");
    const bool whole = is(c, PSCAG, "100.0");
    // Also raised when only SSOBS is wrong: SOBS=01, SSOBS=02 and 100.0 gives 31572 here and meets
    // 31575 in the SSOBS validator. XXXXX with SOBS=01 fails here too, ahead of the TERMS check.
    if (sobs01 && (!is(c, SSOBS, "01") || !whole))
        if (uint32_t r = c.raise_rule(31572, "If SOBS=01 then SSOBS must be 01 and this field must be 100.0."))
            return r;
    if (!sobs01 && whole)
        if (uint32_t r = c.raise_rule(31573, "If SOBS <> 01 then this field must be <> 100.0")) return r;
    if (!is(c, TERMS, "3") && xxxxx)
        if (uint32_t r =
                c.raise_rule(31611, "If TERMS<>3 for this contract then this field must not be XXXXX."))
            return r;
    return 0;
}

template <class Check>
uint32_t validate(Check& c, of<SSOBS>) {
    if (!valid_code(c, SSOBS))
        if (uint32_t r = c.raise_rule(31574, "This field must contain a valid code.")) return r;
    const bool ssobs01 = is(c, SSOBS, "01");
    // One way only: SSOBS=01 beside another SOBS value passes here, though PSCAG may then not be
    // 100.0.
    if (is(c, SOBS, "01") && !ssobs01)
        if (uint32_t r = c.raise_rule(31575, "If SOBS = 01 then this field must be 01")) return r;
    if (!is(c, TERMS, "3") && is(c, SSOBS, "XX"))
        if (uint32_t r = c.raise_rule(31612, "If TERMS<>3 for this contract then this field must not be XX."))
            return r;
    return 0;
}

}  // namespace contract
