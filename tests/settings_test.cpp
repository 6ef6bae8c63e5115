#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "contract_record.hpp"
#ifdef STAFF_PROGRAM
#include "staff_record.hpp"
#endif
#include "run_state.hpp"
#include "test_support.hpp"

namespace {

using engine::RunSettings;
using engine::state;

// The usage text of the contract program, byte for byte.
std::string usage_text() { return testsupport::read_file(std::string(TESTS_DIR) + "/golden/settings/usage-93042.txt"); }

// Every member, so a table row's expectation compares whole settings.
std::string describe(const RunSettings& s) {
    std::ostringstream o;
    o << "data_file=" << s.data_file << " warning_level=" << s.warning_level << " max_errors=" << s.max_errors
      << " max_warnings=" << s.max_warnings << " input_format=" << s.input_format << " raw=" << s.raw_output
      << " database=" << s.database_format << " verbose=" << s.verbose << " explain=" << s.explain
      << " control=" << s.update_control_file << " countries=" << s.england << s.scotland << s.wales
      << s.northern_ireland << " g5=" << s.g5 << " g6=" << s.g6 << " wait=" << s.wait_for_key
      << " skip=" << s.skip_validation << " debug=" << s.debug_level << " only_listed=" << s.only_listed_fields
      << " quiet=" << s.quiet << " batch=" << s.batch_mode << "/" << s.batch_number
      << " allow=" << s.allow_structure_errors << " output_format=" << s.output_format
      << " alloc=" << s.alloc_block << " output_file=" << s.output_file << " reference_dir=" << s.reference_dir
      << " ignore=";
    for (int i = 0; i < s.ignore_count; ++i) o << s.ignore_rules[i] << ",";
    return o.str();
}

class CommandLine : public ::testing::Test {
protected:
    struct Outcome {
        bool ended = false;
        int status = 0;
        std::string err;
    };

    testsupport::ScratchDir dir;
    std::string err_path = (dir / "err").string();
    std::string out_path = (dir / "out").string();
    FILE* err = nullptr;
    FILE* out = nullptr;

    void SetUp() override { reset(); }

    // A fresh run and empty console files; table loops call it per row.
    void reset() {
        if (err) std::fclose(err);
        if (out) std::fclose(out);
        err = std::fopen(err_path.c_str(), "w");
        out = std::fopen(out_path.c_str(), "w");
        state().con_err = err;
        state().con_out = out;
        engine::begin_run(contract::record());
        state().program_name = "93042";
    }

    void TearDown() override {
        state().con_err = stderr;
        state().con_out = stdout;
        std::fclose(err);
        std::fclose(out);
        err = out = nullptr;
    }

    // Parses "93042" followed by args.
    Outcome parse(std::vector<std::string> args) {
        args.insert(args.begin(), "93042");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        Outcome r;
        try {
            engine::parse_command_line(static_cast<int>(args.size()), argv.data());
        } catch (const engine::RunEnd& end) {
            r.ended = true;
            r.status = end.status;
        }
        std::fflush(err);
        r.err = testsupport::read_file(err_path);
        return r;
    }
};

struct SettingsCase {
    std::vector<std::string> args;
    std::function<void(RunSettings&)> expect;  // applied to the defaults
};

TEST_F(CommandLine, AcceptedSwitchesGiveTheirSettings) {
    const std::string long_dir(600, 'd');
    const std::vector<SettingsCase> cases = {
        {{"d.csv"}, [](RunSettings& s) { s.data_file = "d.csv"; }},
        {{"-TF"}, [](RunSettings& s) { s.input_format = 3; }},
        {{"-tT"}, [](RunSettings& s) { s.input_format = 2; }},
        {{"-tf", "-Tc"}, [](RunSettings&) {}},
        {{"-g1", "-G2", "-l3", "-L4"},
         [](RunSettings& s) { s.england = s.scotland = s.wales = s.northern_ireland = 1; }},
        {{"-g12"}, [](RunSettings& s) { s.england = 1; }},
        {{"-g5"}, [](RunSettings& s) { s.g5 = 1; }},
        {{"-e0"}, [](RunSettings& s) { s.max_errors = s.max_warnings = 0; }},
        {{"-e"}, [](RunSettings& s) { s.max_errors = s.max_warnings = 0; }},
        {{"-e \t25"}, [](RunSettings& s) { s.max_errors = s.max_warnings = 25; }},
        {{"-e+7x9"}, [](RunSettings& s) { s.max_errors = s.max_warnings = 7; }},
        {{"-eabc"}, [](RunSettings& s) { s.max_errors = s.max_warnings = 0; }},
        {{"-e-1"}, [](RunSettings& s) { s.max_errors = s.max_warnings = 4294967295u; }},
        {{"-e99999999999999999999"}, [](RunSettings& s) { s.max_errors = s.max_warnings = INT32_MAX; }},
        {{"-w0"}, [](RunSettings& s) { s.warning_level = 0; }},
        {{"-w-99999999999"}, [](RunSettings& s) { s.warning_level = INT32_MIN; }},
        {{"-a0"}, [](RunSettings& s) { s.alloc_block = 0; }},
        {{"-D 9"}, [](RunSettings& s) { s.debug_level = 9; }},
        {{"-f42"}, [](RunSettings& s) { s.batch_mode = 1, s.batch_number = 42; }},
        {{"-f"}, [](RunSettings& s) { s.batch_mode = 1; }},
        {{"-odump.txt"}, [](RunSettings& s) { s.output_file = "dump.txt"; }},
        {{"-p" + long_dir}, [&](RunSettings& s) { s.reference_dir = long_dir; }},
        {{"-p"}, [](RunSettings& s) { s.reference_dir = ""; }},
        {{"-bxyz", "-c", "-n", "-q", "-Y", "-z", "-s99"},
         [](RunSettings& s) {
             s.wait_for_key = s.update_control_file = s.only_listed_fields = s.quiet = 1;
             s.allow_structure_errors = s.skip_validation = 1;
         }},
        {{"-h", "-r", "-v", "-x"},
         [](RunSettings& s) { s.database_format = s.raw_output = s.verbose = s.explain = 1; }},
        // The comma and fixed layouts turn the extra columns off, wherever they stand.
        {{"-uc", "-h", "-x"}, [](RunSettings& s) { s.output_format = 1; }},
        {{"-h", "-x", "-r", "-v", "-UF"}, [](RunSettings& s) { s.output_format = 3; }},
        {{"-ut", "-h"}, [](RunSettings& s) { s.output_format = 2, s.database_format = 1; }},
        {{"-j31500", "-J 31501", "-j31500"},
         [](RunSettings& s) {
             s.ignore_rules[0] = s.ignore_rules[2] = 31500;
             s.ignore_rules[1] = 31501;
             s.ignore_count = 3;
         }},
        {{"-q", "data file.csv", "-x"},
         [](RunSettings& s) { s.quiet = s.explain = 1, s.data_file = "data file.csv"; }},
    };
    for (const auto& c : cases) {
        reset();
        std::string label;
        for (const auto& a : c.args) label += a.substr(0, 20) + " ";
        SCOPED_TRACE(label);
        Outcome r = parse(c.args);
        EXPECT_FALSE(r.ended);
        EXPECT_EQ(r.err, "");
        RunSettings expected;
        c.expect(expected);
        EXPECT_EQ(describe(state().settings), describe(expected));
    }
}

TEST_F(CommandLine, IgnoreFieldMarksItsRow) {
    ASSERT_FALSE(parse({"-i1", "-i32"}).ended);
    for (uint32_t i = 0; i < state().fields.size(); ++i)
        EXPECT_EQ(state().fields[i].ignore, i == 0 || i == 31 ? 1 : 0) << i;
    EXPECT_EQ(contract::record().fields[0].ignore, 0);  // the static table is untouched
}

#ifdef STAFF_PROGRAM
// The range follows the record being validated, not the larger contract table.
TEST_F(CommandLine, StaffFieldRangeEndsAt23) {
    engine::begin_run(staff::record());
    state().program_name = "93041";
    EXPECT_FALSE(parse({"-i23"}).ended);
    EXPECT_EQ(state().fields[22].ignore, 1);
    Outcome r = parse({"-i24"});
    EXPECT_TRUE(r.ended);
    EXPECT_EQ(r.err, "Field number out of range 24\n93041- Internal Error: #3\n");
}
#endif

TEST_F(CommandLine, VariantErrorFileName) {
    EXPECT_EQ(state().error_file, "93042.err");
    ASSERT_FALSE(parse({"-g6"}).ended);
    EXPECT_EQ(state().settings.g6, 1);
    EXPECT_EQ(state().error_file, "93142.err");
}

struct FailureCase {
    std::vector<std::string> args;
    std::string message;  // written before the internal-error report
    unsigned number;
};

TEST_F(CommandLine, BadCommandLinesEndWithTheirInternalError) {
    const std::vector<FailureCase> cases = {
        {{"-tx"}, "Unknown command line switch: -tx\n", 3},
        {{"-t"}, "Unknown command line switch: -t\n", 3},
        {{"-uT", "-u9"}, "Unknown command line switch: -u9\n", 3},
        {{"-g7"}, "Unknown command line switch: -g7\n", 3},
        {{"-g"}, "Unknown command line switch: -g\n", 3},
        {{"-l0"}, "Unknown command line switch: -l0\n", 3},
        {{"-k"}, "Unknown command line switch: -k\n", 3},
        {{"-M"}, "Unknown command line switch: -M\n", 3},
        {{"-5"}, "Unknown command line switch: -5\n", 3},
        {{"--x"}, "Unknown command line switch: --x\n", 3},
        {{"-"}, "Unknown command line switch: -\n", 3},
        {{"-i33"}, "Field number out of range 33\n", 3},
        {{"-i0"}, "Field number out of range 0\n", 3},
        {{"-i"}, "Field number out of range 0\n", 3},
        {{"-i-1"}, "Field number out of range 4294967295\n", 3},
        {{"a.csv", "-q", "b.csv"}, "Too many input files: b.csv\n", 2},
        // The first failing argument ends the run; nothing after it is read.
        {{"-k", "-tx", "a", "b"}, "Unknown command line switch: -k\n", 3},
    };
    for (const auto& c : cases) {
        reset();
        SCOPED_TRACE(c.args.back());
        Outcome r = parse(c.args);
        EXPECT_TRUE(r.ended);
        EXPECT_EQ(r.status, -1);
        EXPECT_EQ(r.err, c.message + "93042- Internal Error: #" + std::to_string(c.number) + "\n");
    }
}

TEST_F(CommandLine, SixtyFiveRulesToIgnoreIsOneTooMany) {
    std::vector<std::string> args;
    for (int i = 0; i < 64; ++i) args.push_back("-j" + std::to_string(31500 + i));
    Outcome ok = parse(args);
    EXPECT_FALSE(ok.ended);
    EXPECT_EQ(state().settings.ignore_count, 64);
    EXPECT_EQ(state().settings.ignore_rules[63], 31563);

    reset();
    args.push_back("-j1");
    Outcome r = parse(args);
    EXPECT_TRUE(r.ended);
    EXPECT_EQ(r.err, "Too many rules to ignore.93042- Internal Error: #3\n");
}

TEST_F(CommandLine, BatchModeSilencesLaterMessagesOnly) {
    Outcome after = parse({"-f5", "-k"});
    EXPECT_TRUE(after.ended);
    EXPECT_EQ(after.status, 3);
    EXPECT_EQ(after.err, "00000000 #############    ### ######## 3      ####   #\n");

    reset();
    Outcome before = parse({"-k", "-f5"});
    EXPECT_EQ(before.status, -1);
    EXPECT_EQ(before.err, "Unknown command line switch: -k\n93042- Internal Error: #3\n");
}

TEST_F(CommandLine, NoArgumentsShowsUsage) {
    Outcome r = parse({});
    EXPECT_TRUE(r.ended);
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.err, usage_text());
}

TEST(Usage, ProgramWithoutArgumentsPrintsUsage) {
    testsupport::ScratchDir dir;
    auto r = dir.run(CONTRACT_PROGRAM, {"93042"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, usage_text());
    EXPECT_EQ(r.out, "");
}

}  // namespace
