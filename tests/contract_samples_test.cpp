// The shipped contract samples against their reviewed error files. Set
// UPDATE_GOLDEN=1 to rewrite the golden files after a deliberate change.
#include <gtest/gtest.h>

#include <cstdlib>

#include "test_support.hpp"

namespace fs = std::filesystem;

namespace {

// One run of the contract program: its input, its switches after the code and file name, and the
// golden file its error file must equal.
struct Sample {
    const char* data_file;
    std::vector<std::string> switches;
    const char* golden;
};

const Sample kSamples[] = {
    {"contract-sample.csv", {"-x", "-q"}, "sample-csv.err"},
    {"contract-sample.asc", {"-tf", "-x", "-q"}, "sample-asc.err"},
    {"contract-sample.csv", {"-uc", "-w0", "-q"}, "sample-csv-comma-w0.err"},
};

// Goes up from the program's folder to its parent: a program at build/bin/prog gives
// build/data/93042.bin.
fs::path built_rule_texts() { return fs::path(CONTRACT_PROGRAM).parent_path().parent_path() / "data" / "93042.bin"; }

TEST(ContractSamples, ErrorFilesMatchGolden) {
    // Stops here when the file has not been built, before the copy below could throw.
    ASSERT_TRUE(fs::exists(built_rule_texts())) << "build the rule_text_files target first";
    for (const Sample& s : kSamples) {
        testsupport::ScratchDir dir;
        for (const char* name : {"93042va.csv", "postcode.csv", "subjcode.csv", s.data_file}) dir.copy_data(name);
        fs::copy_file(built_rule_texts(), dir / "93042.bin");
        std::vector<std::string> args = {"93042", s.data_file};
        args.insert(args.end(), s.switches.begin(), s.switches.end());
        auto r = dir.run(CONTRACT_PROGRAM, args);
        EXPECT_EQ(r.status, 0) << s.golden << "\n" << r.err;  // the samples hold deliberate breaches
        const fs::path golden = fs::path(TESTS_DIR) / "golden" / "contract" / s.golden;
        const std::string actual = dir.read("93042.err");
        // Any value of the variable counts, even 0. The file is rewritten before it is read back,
        // so an updating run compares the output with itself.
        if (std::getenv("UPDATE_GOLDEN")) testsupport::write_file(golden, actual);
        EXPECT_EQ(actual, testsupport::read_file(golden)) << s.golden;
    }
}

}  // namespace
