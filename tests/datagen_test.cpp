// The synthetic data generator against the shipped reference data: clean
// files validate without errors, breach files break about the share asked
// for, and a seed always gives the same bytes.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "test_support.hpp"

namespace {

using testsupport::ScratchDir;

// Lays out the folders of both record codes, so one scratch directory serves either program.
void copy_reference(const ScratchDir& d) {
    for (const char* code : {"93042", "93041"}) testsupport::lay_out_run_folder(d.path(), code);
}

// Lines (records) named in an error file, its header excluded.
size_t records_with_errors(const std::string& err) {
    // A set, because one record can have several error lines and must count once.
    std::set<std::string> lines;
    std::istringstream in(err);
    // The first eight characters are the record number, so 00000007 on three lines adds one entry.
    // Lines that are short or do not start with a digit are passed over.
    for (std::string l; std::getline(in, l);)
        if (l.size() > 8 && l[0] >= '0' && l[0] <= '9') lines.insert(l.substr(0, 8));
    return lines.size();
}

// One combination of record code, validating program and input layout.
struct GenCase {
    const char* program_code;
    const char* program;
    bool fixed;
};

// What a ctest line shows of the case.
std::string case_name(const GenCase& c) {
    return std::string("p") + c.program_code + (c.fixed ? "_fixed" : "_csv");
}
void PrintTo(const GenCase& c, std::ostream* os) {
    *os << case_name(c);
}

class Datagen : public ::testing::TestWithParam<GenCase> {};

TEST_P(Datagen, CleanFilesPassAndBreachFilesBreakTheirShare) {
    const GenCase& c = GetParam();
    ScratchDir d;
    copy_reference(d);
    // Element 3 is the output name, which the second half of the test replaces; keep its place
    // when adding arguments.
    std::vector<std::string> gen{"datagen", c.program_code, "2000", "clean.dat", "--seed", "5"};
    if (c.fixed) gen.push_back("--fixed");
    ASSERT_EQ(d.run(DATAGEN_PROGRAM, gen).status, 0);
    std::vector<std::string> args{c.program_code, "clean.dat", "-q", "-e0"};
    if (c.fixed) args.push_back("-tf");
    auto r = d.run(c.program, args);
    // A clean file ends with status 1 and a file with errors with 0. On failure the start of the
    // error file is shown.
    EXPECT_EQ(r.status, 1) << d.read(std::string(c.program_code) + ".err").substr(0, 600);

    // Same seed and record count as the clean file; only the name and the breach share differ.
    gen[3] = "breach.dat";
    gen.push_back("--breach-percent");
    gen.push_back("10");
    ASSERT_EQ(d.run(DATAGEN_PROGRAM, gen).status, 0);
    args[1] = "breach.dat";
    r = d.run(c.program, args);
    EXPECT_EQ(r.status, 0);
    size_t broken = records_with_errors(d.read(std::string(c.program_code) + ".err"));
    // Ten percent of 2000 records is 200, and the bounds accept 121 to 279, since the share is
    // only approximate.
    EXPECT_GT(broken, 120u);
    EXPECT_LT(broken, 280u);
}

// Test names come from case_name, for example p93042_csv and p93041_fixed, so each pair of code
// and layout may appear only once.
INSTANTIATE_TEST_SUITE_P(Programs, Datagen,
                         ::testing::Values(GenCase{"93042", CONTRACT_PROGRAM, false},
                                           GenCase{"93042", CONTRACT_PROGRAM, true},
                                           GenCase{"93041", STAFF_PROGRAM, false},
                                           GenCase{"93041", STAFF_PROGRAM, true}),
                         [](const auto& info) { return case_name(info.param); });

// Files a and b share seed 9 and must match byte for byte; c differs only in its seed, 10, so a
// generator that ignored the seed would fail the last check.
TEST(DatagenSeed, SameSeedSameBytesOtherSeedOtherBytes) {
    ScratchDir d;
    for (const char* out : {"a", "b"})
        ASSERT_EQ(
            d.run(DATAGEN_PROGRAM, {"datagen", "93042", "300", out, "--seed", "9", "--breach-percent", "10"}).status,
            0);
    ASSERT_EQ(d.run(DATAGEN_PROGRAM, {"datagen", "93042", "300", "c", "--seed", "10", "--breach-percent", "10"}).status,
              0);
    EXPECT_EQ(d.read("a"), d.read("b"));
    EXPECT_NE(d.read("a"), d.read("c"));
}

}  // namespace
