// The shipped samples of both programs against their reviewed error files.
// Set UPDATE_GOLDEN=1 to rewrite the golden files after a deliberate change.
#include <gtest/gtest.h>

#include <cstdlib>

#include "test_support.hpp"

namespace fs = std::filesystem;

namespace {

// A row is all the test needs to know about one run, so a new sample means a new row, its data
// file and its golden file.
struct Sample {
    const char* code;  // the program's record code
    const char* program;
    const char* data_file;
    std::vector<std::string> switches;
    const char* golden;  // under tests/golden/
};

const Sample kSamples[] = {
    {"93042", CONTRACT_PROGRAM, "contract-sample.csv", {"-x", "-q"}, "contract/sample-csv.err"},
    {"93042", CONTRACT_PROGRAM, "contract-sample.asc", {"-tf", "-x", "-q"}, "contract/sample-asc.err"},
    {"93042", CONTRACT_PROGRAM, "contract-sample.csv", {"-uc", "-w0", "-q"}, "contract/sample-csv-comma-w0.err"},
    {"93041", STAFF_PROGRAM, "staff-sample.csv", {"-x", "-q"}, "staff/sample-csv.err"},
    {"93041", STAFF_PROGRAM, "staff-sample.asc", {"-tf", "-x", "-q"}, "staff/sample-asc.err"},
    {"93041", STAFF_PROGRAM, "staff-sample.csv", {"-uc", "-q"}, "staff/sample-csv-comma.err"},
};

TEST(Samples, ErrorFilesMatchGolden) {
    for (const Sample& s : kSamples) {
        const std::string code = s.code;
        const fs::path rule_texts = fs::path(BUILT_DATA_DIR) / (code + ".bin");
        // Leaves the whole test with a hint on what to build; without this check the copy_file
        // below would only throw on the missing file.
        ASSERT_TRUE(fs::exists(rule_texts)) << "build the rule_text_files target first";
        // Each row gets its own directory because rows share a code: three of them write
        // 93042.err, and a leftover file could pass for the result of a later run.
        testsupport::ScratchDir dir;
        for (const std::string& name :
             {code + "va.csv", std::string("postcode.csv"), std::string("subjcode.csv"), std::string(s.data_file)})
            dir.copy_data(name);
        fs::copy_file(rule_texts, dir / (code + ".bin"));
        std::vector<std::string> args = {code, s.data_file};
        args.insert(args.end(), s.switches.begin(), s.switches.end());
        auto r = dir.run(s.program, args);
        EXPECT_EQ(r.status, 0) << s.golden << "\n" << r.err;  // the samples hold deliberate breaches
        const fs::path golden = fs::path(TESTS_DIR) / "golden" / s.golden;
        const std::string actual = dir.read(code + ".err");
        // Only the presence of the variable counts, so an empty value or 0 rewrites too. The write
        // comes before the comparison, which then reads the new text back.
        if (std::getenv("UPDATE_GOLDEN")) testsupport::write_file(golden, actual);
        EXPECT_EQ(actual, testsupport::read_file(golden)) << s.golden;
    }
}

}  // namespace
