// The three activity / cost-centre / proportion triples.
#pragma once

#include "checks.hpp"
#include "proportion_sum.hpp"

namespace contract {

// Activity codes are written from the field's first column.
template <class Check>
bool is_left_justified_code(Check& c, uint32_t field) {
    // Both halves must hold. The second looks at column 1 only, so blanks further along are a
    // matter for valid_code.
    return valid_code(c, field) && character(c, field, 1) != ' ';
}

// A triple left empty has XX for the activity (or centre) and everything after it.
template <class Check>
uint32_t check_centre(Check& c, uint32_t act, uint32_t centre, uint32_t code_rule, uint32_t empty_rule,
                      const char* empty_text, uint32_t filled_rule, const char* filled_text) {
    // raise_rule takes no severity here; kRules marks the two warnings of this record, 33613 and
    // 31624. A result of 0 means carry on with the next check.
    if (!valid_code(c, centre))
        if (uint32_t r = c.raise_rule(code_rule, "This field must contain a valid code.")) return r;
    // Only the exact text XX counts as empty. A blank centre is therefore treated as filled by the
    // two rules below, and it is for the code test above to refuse it.
    const bool act_empty = is(c, act, "XX");
    const bool centre_empty = is(c, centre, "XX");
    // The order of the arguments matters: empty_rule is for a centre given without an activity,
    // filled_rule for an activity without a centre. Swapping them would compile and report the
    // wrong rule.
    if (act_empty && !centre_empty)
        if (uint32_t r = c.raise_rule(empty_rule, empty_text)) return r;
    if (!act_empty && centre_empty)
        if (uint32_t r = c.raise_rule(filled_rule, filled_text)) return r;
    return 0;
}

// Runs the format check before the two checks against the centre, so a malformed share such as 50
// is reported for its format before its centre is considered.
template <class Check>
uint32_t check_proportion(Check& c, uint32_t centre, uint32_t prop, uint32_t format_rule,
                          const char* format_text, uint32_t empty_rule, const char* empty_text, uint32_t filled_rule,
                          const char* filled_text) {
    const bool prop_empty = is(c, prop, "XXXXX");
    // The exemption for XXXXX is only about format. A triple with centre 10 and share XXXXX gets
    // through this line and is stopped by filled_rule below.
    if (!engine::percent_in_range(c, prop, 1) && !prop_empty)
        if (uint32_t r = c.raise_rule(format_rule, format_text)) return r;
    // Read after the format check because only the last two rules need it. Centre XX with share
    // XXXXX satisfies both, which is how an unused triple passes.
    const bool centre_empty = is(c, centre, "XX");
    if (centre_empty && !prop_empty)
        if (uint32_t r = c.raise_rule(empty_rule, empty_text)) return r;
    if (!centre_empty && prop_empty)
        if (uint32_t r = c.raise_rule(filled_rule, filled_text)) return r;
    return 0;
}

// The of<ACT1> argument picks the overload at compile time. The signature has to keep the form
// that CONTRACT_FIELDS declares for each field, as the other overloads here do.
template <class Check>
uint32_t validate(Check& c, of<ACT1>) {
    if (!is_left_justified_code(c, ACT1))
        if (uint32_t r = c.raise_rule(31591, "This field must contain a valid code and be left justified."))
            return r;
    return 0;
}

// Needs no comparison with the activity: unlike centres 2 and 3, the first centre has no rule that
// ties it to XX.
template <class Check>
uint32_t validate(Check& c, of<CCENTRE1>) {
    return code_only(c, CCENTRE1, 31592);
}

// XXXXX has no exemption here, unlike CCPROP2 and CCPROP3, whose check_proportion lets it past the
// format rule. This overload also raises the total of all three shares, so its result depends on
// fields that come later in the record.
template <class Check>
uint32_t validate(Check& c, of<CCPROP1>) {
    if (!engine::percent_in_range(c, CCPROP1, 1))
        if (uint32_t r = c.raise_rule(31593, "This field must be a 5 character code with one decimal place in the format "
                                      "nnn.n in the range 000.1 to 100.0"))
            return r;
    // field_fixed shares one buffer, so each text is copied before the next read.
    char props[3][6];
    // Each row holds the field's five characters and a terminator. The index relies on the three
    // fields of a triple standing together in CONTRACT_FIELDS, which puts the shares three rows
    // apart.
    for (uint32_t i = 0; i < 3; ++i) engine::copy_field(c, CCPROP1 + 3 * i, props[i]);
    // Must follow the loop, since it needs all three texts at once. Shares of 060.0, 030.0 and
    // 010.0 make exactly 100.
    if (!proportions_sum_to_whole(props[0], props[1], props[2]))
        if (uint32_t r = c.raise_rule(31619, "The sum of CCPROP1, CCPROP2 and CCPROP3 for this contract record must be in "
                                      "the range 099.7 and 100.3"))
            return r;
    return 0;
}

template <class Check>
uint32_t validate(Check& c, of<ACT2>) {
    if (!is_left_justified_code(c, ACT2))
        if (uint32_t r = c.raise_rule(31594, "This field must contain a valid code and be left justified."))
            return r;
    return 0;
}

// Ties CCENTRE2 to ACT2 in both directions, so the two fields are either both XX or both filled.
template <class Check>
uint32_t validate(Check& c, of<CCENTRE2>) {
    return check_centre(c, ACT2, CCENTRE2, 31595, 31596, "If ACT2=XX then this field must be XX.", 31597,
                        "If ACT2<>XX then this field must not be XX.");
}

// Ties CCPROP2 to CCENTRE2. Together with the centre's own check this links all three fields:
// ACT2=XX requires CCENTRE2=XX, which in turn requires CCPROP2=XXXXX.
template <class Check>
uint32_t validate(Check& c, of<CCPROP2>) {
    return check_proportion(c, CCENTRE2, CCPROP2, 31598,
                            "This field must be a 5 character code with one decimal place in the format nnn.n in "
                            "the range 000.1 to 100.0 or XXXXX.",
                            31599, "If CCENTRE2=XX then this field must be XXXXX.", 31600,
                            "If CCENTRE2<>XX then this field must not be XXXXX.");
}

template <class Check>
uint32_t validate(Check& c, of<ACT3>) {
    if (!is_left_justified_code(c, ACT3))
        if (uint32_t r = c.raise_rule(31601, "This field must contain a valid code and be left-justified."))
            return r;
    return 0;
}

// The third triple follows the same rules as the second and is judged on its own fields alone.
template <class Check>
uint32_t validate(Check& c, of<CCENTRE3>) {
    return check_centre(c, ACT3, CCENTRE3, 31602, 31603, "If ACT3=XX then this field must be XX.", 31604,
                        "If ACT3<>XX then this field must not be XX.");
}

template <class Check>
uint32_t validate(Check& c, of<CCPROP3>) {
    // Unlike CCPROP2's, this text has no full stop after XXXXX.
    return check_proportion(c, CCENTRE3, CCPROP3, 31605,
                            "This field must be a 5 character code with one decimal place in the format nnn.n in "
                            "the range 000.1 to 100.0 or XXXXX",
                            31606, "If CCENTRE3=XX then this field must be XXXXX.", 31607,
                            "If CCENTRE3<>XX then this field must not be XXXXX.");
}

}  // namespace contract
