// The exact sum of the three proportions, read the way a C library reads a
// decimal number from the start of a text.
#include <gtest/gtest.h>

#include "proportion_sum.hpp"

namespace {

struct SumCase {
    const char* first;
    const char* second;
    const char* third;
    bool in_range;
};

TEST(ContractProportionSum, BoundsAreExactAndInclusive) {
    const SumCase cases[] = {
        {"100.0", "XXXXX", "XXXXX", true},
        {"033.3", "033.3", "033.1", true},  // 99.7 exactly
        {"040.1", "030.1", "030.1", true},  // 100.3 exactly
        {"033.3", "033.3", "033.0", false},
        {"040.1", "030.1", "030.2", false},
        {"050.0", "049.6", "XXXXX", false},
        {"050.0", "050.4", "XXXXX", false},
        {"099.7", "", "", true},
        {"100.3", "000.0", "000.0", true},
    };
    for (const SumCase& c : cases)
        EXPECT_EQ(contract::proportions_sum_to_whole(c.first, c.second, c.third), c.in_range)
            << c.first << " + " << c.second << " + " << c.third;
}

TEST(ContractProportionSum, TextsOtherThanNnnN) {
    const SumCase cases[] = {
        {"99.75", "", "", true},       {"99.65", "", "", false},
        {"99.69", "", "", false},      {"  100", "", "", true},
        {"+100", "", "", true},        {"99.7e", "", "", true},  // an exponent without digits is not read
        {"997e-", "", "", false},                                // 997
        {"997e-1", "", "", true},      {"1e2", "", "", true},
        {"1e3", "", "", false},        {"1e-99", "100", "", true},  // a hair above 100
        {"-1e-9", "99.7", "", false},                               // a hair below 99.7
        {"1e-9", "100.3", "", false},                               // a hair above 100.3
        {"9e999", "-9e99", "", false}, {"1e10", "-1e10", "100", true},
        {"50abc", "50", "", true},     {"0x64", "", "", false},  // hexadecimal is not read: 0
        {"-50", "150", "", true},      {"XXXXX", "X", "-", false},
        {".", "100", "", true},
    };
    for (const SumCase& c : cases)
        EXPECT_EQ(contract::proportions_sum_to_whole(c.first, c.second, c.third), c.in_range)
            << c.first << " + " << c.second << " + " << c.third;
}

}  // namespace
