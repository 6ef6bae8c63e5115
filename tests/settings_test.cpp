/*
 * Feeds command lines to engine::read_settings and checks the settings, console text and end
 * status that come out. The fixture makes a fresh run, parse hands it an argument list, and the
 * test then looks at the settings, or at the status and message if reading threw RunEnd. Accepted
 * lines are compared as whole settings against the defaults plus the expected changes, so a switch
 * that alters something extra fails too. The last test starts the real program to see the same
 * usage text arrive on its error output.
 */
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
#include "driver/settings.hpp"
#include "engine_fixture.hpp"
#include "test_support.hpp"

namespace {

using engine::InputFormat;
using engine::OutputFormat;
using engine::RunSettings;

// The usage text of the contract program, byte for byte.
std::string usage_text() {
    return testsupport::read_file(std::string(TESTS_DIR) + "/golden/settings/usage-93042.txt");
}

// Every member, so a failed comparison of whole settings shows what differs.
std::string describe(const RunSettings& s) {
    std::ostringstream o;
    // The four country flags stand side by side in the order England, Scotland, Wales, Northern
    // Ireland, so countries=1010 means England and Wales.
    o << "data_file=" << s.data_file << " warning_level=" << s.warning_level << " max_errors=" << s.max_errors
      << " max_warnings=" << s.max_warnings << " input_format=" << static_cast<int>(s.input_format)
      << " raw=" << s.raw_output << " database=" << s.database_format << " verbose=" << s.verbose
      << " explain=" << s.explain << " control=" << s.update_control_file << " countries=" << s.england << s.scotland
      << s.wales << s.northern_ireland << " g5=" << s.dump_g5_fields_only << " g6=" << s.use_g6_error_file
      << " wait=" << s.wait_for_key << " skip=" << s.skip_validation << " debug=" << s.debug_level
      << " only_named=" << s.only_named_fields << " quiet=" << s.quiet << " batch=" << s.batch_mode << "/"
      << s.batch_number << " allow=" << s.allow_structure_errors
      << " output_format=" << static_cast<int>(s.output_format) << " alloc=" << s.alloc_block
      << " output_file=" << s.output_file << " reference_dir=" << s.reference_dir << " ignore=";
    for (int32_t rule : s.ignored_rules) o << rule << ",";
    o << " named=";
    for (bool named : s.named_fields) o << named;
    o << " error_file=" << s.error_file;
    return o.str();
}

// The settings of a contract command line without switches.
RunSettings contract_defaults() {
    // Adds to the members' own defaults the two values that depend on the record: one cleared flag
    // per field, and an error file named after the record code.
    RunSettings s;
    s.named_fields.assign(contract::record().field_count, false);
    s.error_file = "93042.err";
    return s;
}

class CommandLine : public ::testing::Test {
protected:
    struct Outcome {
        bool ended = false;
        int status = 0;
        std::string err;
    };

    void SetUp() override { reset(); }

    // A fresh run of def with an empty console; table loops call it per row.
    void reset(const engine::RecordDef& def = contract::record()) {
        // This destroys the previous run, so a reference taken from settings() must not be used
        // after a reset.
        run_ = std::make_unique<enginetest::TestRun>(def);
        run_->run().program_name = def.record_code;
    }

    // Reads "<program>" followed by args as a run reads its command line.
    Outcome parse(std::vector<std::string> args) {
        // args is the function's own copy, so the caller's list stays as it was. The program name
        // goes in before the pointers are taken, because inserting later would move the strings
        // that argv points into.
        args.insert(args.begin(), run_->run().program_name);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        // Ends argv with a null pointer, as main receives it; the count passed below leaves it
        // out.
        argv.push_back(nullptr);
        Outcome r;
        try {
            engine::read_settings(run_->run(), static_cast<int>(args.size()), argv.data());
        } catch (const engine::RunEnd& end) {
            r.ended = true;
            r.status = end.status;
        }
        r.err = run_->console_err();
        return r;
    }
    const RunSettings& settings() { return run_->settings(); }

    std::unique_ptr<enginetest::TestRun> run_;
};

// What batch mode sets over any switch.
void batch_forced(RunSettings& s) {
    // batch_mode, batch_number and database_format are left to the case. With -f and -h together
    // database_format therefore stays on, although the fixed layout chosen through -uf turns it
    // off.
    s.verbose = false;
    s.raw_output = s.explain = s.quiet = true;
    s.update_control_file = s.wait_for_key = s.skip_validation = s.allow_structure_errors = false;
    s.debug_level = 0;
    s.output_format = OutputFormat::fixed;
}

struct SettingsCase {
    std::vector<std::string> args;
    std::function<void(RunSettings&)> expect;  // applied to the defaults
};

// Switch letters and their letter values work in either case, and a later switch replaces an
// earlier one: -tf followed by -Tc ends at the default input format. Where one digit selects a
// choice, only that digit is read, so -g12 means England, the same as -g1.
TEST_F(CommandLine, AcceptedSwitchesGiveTheirSettings) {
    const std::string long_dir(600, 'd');
    // Numbers are read as far as their digits go: blanks and a sign may come first, -e+7x9 gives
    // 7, and -e or -eabc gives 0. Values too large or too small stop at the ends of the signed
    // 32-bit range. The error limits are unsigned, so -e-1 wraps round to 4294967295 while a long
    // row of nines becomes INT32_MAX.
    const std::vector<SettingsCase> cases = {
        {{"d.csv"}, [](RunSettings& s) { s.data_file = "d.csv"; }},
        {{"-TF"}, [](RunSettings& s) { s.input_format = InputFormat::fixed; }},
        {{"-tT"}, [](RunSettings& s) { s.input_format = InputFormat::tab; }},
        {{"-tf", "-Tc"}, [](RunSettings&) {}},
        {{"-g1", "-G2", "-l3", "-L4"},
         [](RunSettings& s) { s.england = s.scotland = s.wales = s.northern_ireland = true; }},
        {{"-g12"}, [](RunSettings& s) { s.england = true; }},
        {{"-g5"}, [](RunSettings& s) { s.dump_g5_fields_only = true; }},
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
        // Batch mode forces the settings its caller expects, whatever was asked.
        {{"-f42", "-v", "-c", "-b", "-z", "-d5", "-y", "-ut"},
         [](RunSettings& s) {
             s.batch_mode = true, s.batch_number = 42;
             batch_forced(s);
         }},
        {{"-f"}, [](RunSettings& s) { s.batch_mode = true, batch_forced(s); }},
        {{"-f", "-h"}, [](RunSettings& s) { s.batch_mode = s.database_format = true, batch_forced(s); }},
        {{"-odump.txt"}, [](RunSettings& s) { s.output_file = "dump.txt"; }},
        {{"-p" + long_dir}, [&](RunSettings& s) { s.reference_dir = long_dir; }},
        {{"-p"}, [](RunSettings& s) { s.reference_dir = ""; }},
        {{"-bxyz", "-c", "-n", "-q", "-Y", "-z", "-s99"},
         [](RunSettings& s) {
             s.wait_for_key = s.update_control_file = s.only_named_fields = s.quiet = true;
             s.allow_structure_errors = s.skip_validation = true;
         }},
        {{"-h", "-r", "-v", "-x"},
         [](RunSettings& s) { s.database_format = s.raw_output = s.verbose = s.explain = true; }},
        // The comma and fixed layouts turn the extra columns off, wherever they stand.
        {{"-uc", "-h", "-x"}, [](RunSettings& s) { s.output_format = OutputFormat::comma; }},
        {{"-h", "-x", "-r", "-v", "-UF"}, [](RunSettings& s) { s.output_format = OutputFormat::fixed; }},
        {{"-ut", "-h"}, [](RunSettings& s) { s.output_format = OutputFormat::tab, s.database_format = true; }},
        {{"-j31500", "-J 31501", "-j31500"},
         [](RunSettings& s) {
             // The list keeps the order and the duplicates of the command line.
             s.ignored_rules = {31500, 31501, 31500};
         }},
        {{"-q", "data file.csv", "-x"},
         [](RunSettings& s) { s.quiet = s.explain = true, s.data_file = "data file.csv"; }},
    };
    for (const auto& c : cases) {
        reset();
        std::string label;
        // Cuts each argument to 20 characters so that the 600-character directory does not flood a
        // failure message.
        for (const auto& a : c.args) label += a.substr(0, 20) + " ";
        SCOPED_TRACE(label);
        Outcome r = parse(c.args);
        EXPECT_FALSE(r.ended);
        EXPECT_EQ(r.err, "");
        RunSettings expected = contract_defaults();
        c.expect(expected);
        EXPECT_TRUE(settings() == expected) << describe(settings()) << "\n" << describe(expected);
    }
}

TEST_F(CommandLine, IgnoreFieldMarksItsRow) {
    // Field numbers start at 1 and the flags at 0, so -i1 sets element 0 and -i32 sets element 31,
    // the last of the contract record's 32 fields.
    ASSERT_FALSE(parse({"-i1", "-i32"}).ended);
    ASSERT_EQ(settings().named_fields.size(), 32u);
    for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(settings().named_fields[i], i == 0 || i == 31) << i;
}

#ifdef STAFF_PROGRAM
// The range follows the record being validated, not the larger contract table.
TEST_F(CommandLine, StaffFieldRangeEndsAt23) {
    // SetUp has already made a contract run, where 24 would be a valid field; it has to be
    // replaced before parsing for the limit of 23 to apply.
    reset(staff::record());
    EXPECT_FALSE(parse({"-i23"}).ended);
    EXPECT_TRUE(settings().named_fields[22]);
    reset(staff::record());
    Outcome r = parse({"-i24"});
    EXPECT_TRUE(r.ended);
    EXPECT_EQ(r.err, "Field number out of range 24\n93041- Internal Error: #3\n");
}
#endif

TEST_F(CommandLine, VariantErrorFileName) {
    ASSERT_FALSE(parse({"d.csv"}).ended);
    EXPECT_EQ(settings().error_file, "93042.err");
    reset();
    // The variant changes the third digit of the code in the file name: 93042 becomes 93142, and
    // 93041 becomes 93141.
    ASSERT_FALSE(parse({"-g6"}).ended);
    EXPECT_TRUE(settings().use_g6_error_file);
    EXPECT_EQ(settings().error_file, "93142.err");
#ifdef STAFF_PROGRAM
    reset(staff::record());
    ASSERT_FALSE(parse({"-g6"}).ended);
    EXPECT_EQ(settings().error_file, "93141.err");
#endif
}

struct FailureCase {
    std::vector<std::string> args;
    std::string message;  // written before the internal-error report
    unsigned number;
};

TEST_F(CommandLine, BadCommandLinesEndWithTheirInternalError) {
    // The message repeats the argument as typed, but a field number as it was read: -i has no
    // digits and gives 0, and -i-1 wraps to 4294967295. In the row with -uT the first switch is
    // valid, so the message names -u9.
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
    EXPECT_EQ(settings().ignored_rules.size(), 64u);
    EXPECT_EQ(settings().ignored_rules[63], 31563);

    reset();
    // parse worked on a copy, so args still holds just the 64 switches and this one makes 65.
    args.push_back("-j1");
    Outcome r = parse(args);
    EXPECT_TRUE(r.ended);
    // This message has no line break of its own, so the report follows on the same line.
    EXPECT_EQ(r.err, "Too many rules to ignore.93042- Internal Error: #3\n");
}

TEST_F(CommandLine, BatchModeSilencesLaterMessagesOnly) {
    Outcome after = parse({"-f5", "-k"});
    EXPECT_TRUE(after.ended);
    // -f5 has been read by the time -k fails, so the status is the internal error number 3 instead
    // of -1, and one coded line replaces the readable text.
    EXPECT_EQ(after.status, 3);
    EXPECT_EQ(after.err, "00000000 #############    ### ######## 3      ####   #\n");

    reset();
    // Here -k ends the run before -f5 is read, so batch mode is not yet on and the ordinary
    // message appears.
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
    // The list begins with the program's own name, so this is a command line without arguments.
    auto r = dir.run(CONTRACT_PROGRAM, {"93042"});
    // An exit status keeps only its low eight bits, so the -1 seen in the test above arrives as
    // 255.
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, usage_text());
    EXPECT_EQ(r.out, "");
}

}  // namespace
