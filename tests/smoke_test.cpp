/*
 * Starts the contract program once and requires a status of 0 or more.
 */
#include <gtest/gtest.h>

#include "test_support.hpp"

TEST(Smoke, ContractProgramStarts) {
    testsupport::ScratchDir dir;
    auto r = dir.run(CONTRACT_PROGRAM, {"93042"});
    EXPECT_GE(r.status, 0);
}
