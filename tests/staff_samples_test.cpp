// The shipped staff samples against their reviewed error files. Set
// UPDATE_GOLDEN=1 to rewrite the golden files after a deliberate change.
#include <gtest/gtest.h>

#include <cstdlib>

#include "staff_support.hpp"

using namespace stafftest;

namespace {

struct Sample {
    const char* data_file;
    std::vector<std::string> switches;
    const char* golden;
};

const Sample kSamples[] = {
    {"staff-sample.csv", {"-x", "-q"}, "sample-csv.err"},
    {"staff-sample.asc", {"-tf", "-x", "-q"}, "sample-asc.err"},
    {"staff-sample.csv", {"-uc", "-q"}, "sample-csv-comma.err"},
};

}  // namespace

TEST(StaffSamples, ErrorFilesMatchGolden) {
    ASSERT_TRUE(fs::exists(built_rule_texts())) << "build the rule_text_files target first";
    for (const Sample& s : kSamples) {
        StaffDir dir;
        dir.copy_data(s.data_file);
        std::vector<std::string> args = {s.data_file};
        args.insert(args.end(), s.switches.begin(), s.switches.end());
        auto r = dir.run_staff(args);
        EXPECT_EQ(r.status, 0) << s.golden << "\n" << r.err;  // the samples hold deliberate breaches
        const fs::path golden = fs::path(TESTS_DIR) / "golden" / "staff" / s.golden;
        const std::string actual = dir.read("93041.err");
        if (std::getenv("UPDATE_GOLDEN")) testsupport::write_file(golden, actual);
        EXPECT_EQ(actual, testsupport::read_file(golden)) << s.golden;
    }
}
