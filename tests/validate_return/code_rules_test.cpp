// What a rule asks of the code lists, remembered by rule, must be what its
// text says on every line, whatever the lines hold.
#include <gtest/gtest.h>

#include <string>

#include "reference_data.hpp"

namespace {

TEST(CodeRules, AnswersAsTheTextOfEachLine) {
    const std::string long_valid = std::string(300, 'x') + " valid";
    const struct {
        unsigned long rule;
        std::string text;
    } lines[] = {
        {10, "must be a valid code"},
        {10, "must be a valid code"},
        {10, "must be a valid date"},  // the same rule with another text
        {10, "must be a valid code"},
        {11, "must be a valid date"},
        {11, "must be a valid date"},
        {12, ""},
        {13, long_valid},  // too long to be kept
        {13, long_valid},
        {13, "short"},
        {10, "valid"},
    };
    vr::CodeRules rules;
    for (const auto& l : lines)
        EXPECT_EQ(rules.asks(l.rule, l.text), vr::CodeLists::asks_for_code(l.text)) << l.rule << " " << l.text;
}

// Past the rules it keeps, a rule's text changing is still seen.
TEST(CodeRules, ManyRules) {
    vr::CodeRules rules;
    for (int pass = 0; pass < 2; ++pass) {
        for (unsigned long rule = 0; rule < 5000; ++rule) {
            const bool valid = (rule + pass) % 3 == 0;
            EXPECT_EQ(rules.asks(rule, valid ? "a valid code" : "a code"), valid) << rule;
        }
    }
}

}  // namespace
