// The three activity / cost-centre / proportion triples.
#include "checks.hpp"
#include "contract_validators.hpp"
#include "proportion_sum.hpp"

namespace contract {

namespace {

// Activity codes are written from the field's first column.
bool is_left_justified_code(engine::CheckContext& c, uint32_t field) {
    // The code test runs first. Character positions count from 1, so a field that starts with a
    // blank fails here even where is_valid_code accepts its value.
    return is_valid_code(c, field) && character(c, field, 1) != ' ';
}

// A triple left empty has XX for the activity (or centre) and everything after it.
uint32_t check_centre(engine::CheckContext& c, uint32_t act, uint32_t centre, uint32_t code_rule, uint32_t empty_rule,
                      const char* empty_text, uint32_t filled_rule, const char* filled_text) {
    // A nonzero result from raise_rule ends the field at once. Zero lets the checks go on, so the
    // comparisons below can also run on a centre that is not a valid code.
    if (!is_valid_code(c, centre))
        if (uint32_t r = c.raise_rule(code_rule, kError, "This field must contain a valid code.")) return r;
    // The activity is read from its own field, so a change to the activity can change the result
    // for an untouched centre.
    const bool act_empty = is(c, act, "XX");
    const bool centre_empty = is(c, centre, "XX");
    // This case and the next are opposites, so at most one of them holds. Activity XX with centre
    // 10 raises empty_rule, activity 2A with centre XX raises filled_rule, and a pair that is both
    // XX or both filled raises neither.
    if (act_empty && !centre_empty)
        if (uint32_t r = c.raise_rule(empty_rule, kError, empty_text)) return r;
    if (!act_empty && centre_empty)
        if (uint32_t r = c.raise_rule(filled_rule, kError, filled_text)) return r;
    return 0;
}

// Checks a proportion first on its own and then against its centre. The centre stands for the
// whole triple here: the activity is not read, because check_centre already ties the centre to it.
uint32_t check_proportion(engine::CheckContext& c, uint32_t centre, uint32_t prop, uint32_t format_rule,
                          const char* format_text, uint32_t empty_rule, const char* empty_text, uint32_t filled_rule,
                          const char* filled_text) {
    const bool prop_empty = is(c, prop, "XXXXX");
    // XXXXX gets past the format rule whatever percent_in_range makes of it; whether it is allowed
    // in this triple is settled by the two rules below.
    if (!engine::percent_in_range(c, prop, 1) && !prop_empty)
        if (uint32_t r = c.raise_rule(format_rule, kError, format_text)) return r;
    const bool centre_empty = is(c, centre, "XX");
    // Centre XX with 050.0 passes the format rule and is raised here.
    if (centre_empty && !prop_empty)
        if (uint32_t r = c.raise_rule(empty_rule, kError, empty_text)) return r;
    // Centre 10 with XXXXX also passes the format rule and is raised here, so a filled centre
    // cannot go without its share.
    if (!centre_empty && prop_empty)
        if (uint32_t r = c.raise_rule(filled_rule, kError, filled_text)) return r;
    return 0;
}

}  // namespace

uint32_t validate_act1(engine::CheckContext& c) {
    if (!is_left_justified_code(c, ACT1))
        if (uint32_t r = c.raise_rule(31591, kError, "This field must contain a valid code and be left justified."))
            return r;
    return 0;
}

uint32_t validate_ccentre1(engine::CheckContext& c) {
    if (!is_valid_code(c, CCENTRE1))
        if (uint32_t r = c.raise_rule(31592, kError, "This field must contain a valid code.")) return r;
    return 0;
}

// Holds the total check for all three triples, so a wrong CCPROP2 or CCPROP3 that spoils the total
// is raised against CCPROP1. The field's own format comes first; the total is reached only if that
// rule is not raised or raise_rule returns 0.
uint32_t validate_ccprop1(engine::CheckContext& c) {
    if (!engine::percent_in_range(c, CCPROP1, 1))
        if (uint32_t r = c.raise_rule(31593, kError,
                                      "This field must be a 5 character code with one decimal place in the format "
                                      "nnn.n in the range 000.1 to 100.0"))
            return r;
    // field_fixed shares one buffer, so each text is copied before the next read.
    char props[3][6];
    // The step of 3 rests on the field order ACT, CCENTRE, CCPROP in CONTRACT_FIELDS: CCPROP1 is
    // row 25, so the loop reads rows 25, 28 and 31. A field added between the triples would make
    // it read the wrong columns.
    for (uint32_t i = 0; i < 3; ++i) {
        const char* text = engine::field_fixed(c, CCPROP1 + 3 * i);
        size_t n = 0;
        // Stops at five characters or at the end of a shorter text, so n is at most 5 and the
        // terminator always fits in the sixth byte.
        for (; n < 5 && text[n] != '\0'; ++n) props[i][n] = text[n];
        props[i][n] = '\0';
    }
    // The texts go in as they were returned, XXXXX included, so an unused triple is left for
    // proportions_sum_to_whole to deal with. Three shares of 033.3 come to 99.9, which is inside
    // the range the message gives.
    if (!proportions_sum_to_whole(props[0], props[1], props[2]))
        if (uint32_t r = c.raise_rule(31619, kError,
                                      "The sum of CCPROP1, CCPROP2 and CCPROP3 for this contract record must be in "
                                      "the range 099.7 and 100.3"))
            return r;
    return 0;
}

uint32_t validate_act2(engine::CheckContext& c) {
    if (!is_left_justified_code(c, ACT2))
        if (uint32_t r = c.raise_rule(31594, kError, "This field must contain a valid code and be left justified."))
            return r;
    return 0;
}

// Reads ACT2 as well as its own field. With ACT2=XX and CCENTRE2=10 the result is 31596; with
// ACT2=2A and CCENTRE2=XX it is 31597.
uint32_t validate_ccentre2(engine::CheckContext& c) {
    return check_centre(c, ACT2, CCENTRE2, 31595, 31596, "If ACT2=XX then this field must be XX.", 31597,
                        "If ACT2<>XX then this field must not be XX.");
}

// Depends on CCENTRE2 and not on ACT2. The rule numbers go in as format, empty, filled, and each
// must stay beside its own text.
uint32_t validate_ccprop2(engine::CheckContext& c) {
    return check_proportion(c, CCENTRE2, CCPROP2, 31598,
                            "This field must be a 5 character code with one decimal place in the format nnn.n in "
                            "the range 000.1 to 100.0 or XXXXX.",
                            31599, "If CCENTRE2=XX then this field must be XXXXX.", 31600,
                            "If CCENTRE2<>XX then this field must not be XXXXX.");
}

uint32_t validate_act3(engine::CheckContext& c) {
    if (!is_left_justified_code(c, ACT3))
        if (uint32_t r = c.raise_rule(31601, kError, "This field must contain a valid code and be left-justified."))
            return r;
    return 0;
}

// Same path as CCENTRE2, but tied to ACT3. Nothing here looks at the second triple, so a filled
// third triple after an empty second one is not raised by this check.
uint32_t validate_ccentre3(engine::CheckContext& c) {
    return check_centre(c, ACT3, CCENTRE3, 31602, 31603, "If ACT3=XX then this field must be XX.", 31604,
                        "If ACT3<>XX then this field must not be XX.");
}

uint32_t validate_ccprop3(engine::CheckContext& c) {
    // Unlike CCPROP2's, this text has no full stop after XXXXX.
    return check_proportion(c, CCENTRE3, CCPROP3, 31605,
                            "This field must be a 5 character code with one decimal place in the format nnn.n in "
                            "the range 000.1 to 100.0 or XXXXX",
                            31606, "If CCENTRE3=XX then this field must be XXXXX.", 31607,
                            "If CCENTRE3<>XX then this field must not be XXXXX.");
}

}  // namespace contract
