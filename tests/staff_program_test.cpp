// How the engine behaves when built against the staff record: layout, switch
// ranges, error-line columns, headers, file names and the rule summary.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "staff_support.hpp"

using namespace stafftest;

namespace {

// Arguments go through C varargs, so a std::string has to be passed as c_str(). Text past 2047
// characters would be cut; the longest line built here, the fixed report's, takes 593 with its
// newline.
std::string format(const char* fmt, auto... args) {
    char buf[2048];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

// A record whose only breach is TOTSAL.
Record bad_salary() {
    // The value keeps the seven characters of the baseline's 9999999, so the fixed layout neither
    // pads nor cuts it and both layouts raise the same single rule, 33600.
    return with({{TOTSAL, "0012345"}});
}

}  // namespace

TEST(StaffProgram, BannerAndInformationFileNameTheStaffRules) {
    StaffDir dir;
    dir.write("staff.csv", csv_line(baseline()));
    auto r = dir.run_staff({"staff.csv", "-q"});
    EXPECT_EQ(r.status, 1) << r.err;  // no error counted
    EXPECT_NE(r.err.find("Validation Rules Version 1.4\n"), std::string::npos);
    EXPECT_NE(r.err.find("Date written: 2008-08-11 09:49:33\n"), std::string::npos);
    const std::string info = dir.read("93041.INF");
    EXPECT_NE(info.find("RulesVersion=1.4"), std::string::npos) << info;
    EXPECT_NE(info.find("DateWritten=2008-08-11 09:49:33"), std::string::npos) << info;
    // The error file is created even when the run finds no breach.
    EXPECT_TRUE(dir.exists("93041.err"));
}

TEST(StaffProgram, EveryBreachCountsAsAnError) {
    StaffDir dir;
    // The first line breaks one rule and the second breaks two, so the expected total of 3 shows
    // that breaches are counted, not records.
    dir.write("staff.csv", csv_line(bad_salary()) + csv_line(with({{GENDER, "7"}, {UOA, "XXX"}})));
    auto r = dir.run_staff({"staff.csv", "-q"});
    // The exit status runs against the shell convention: 0 means errors were counted, while a run
    // without errors ends with 1.
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("3 Errors in 93041.err\n0 Warnings in 93041.err\n"), std::string::npos) << r.out;
}

TEST(StaffProgram, CommaLinesHoldTwentyThreeFields) {
    StaffDir dir;
    std::string line = csv_line(baseline());
    // Inserting at size() - 1 puts the text before the newline. The line now has 24
    // comma-separated pieces, and the last field takes everything after the 22nd comma.
    line.insert(line.size() - 1, ",extra");  // the extra comma stays inside TOTSAL
    dir.write("staff.csv", line);
    auto r = dir.run_staff({"staff.csv", "-uc", "-q"});
    auto lines = parse_comma_report(dir.read("93041.err"));
    ASSERT_EQ(lines.size(), 1u) << dir.read("93041.err");
    EXPECT_EQ(lines[0].rule, 33600u);
    EXPECT_EQ(lines[0].data, "9999999,extra");
}

TEST(StaffProgram, ShortLinesAreStructureErrors) {
    struct {
        const char* name;
        std::string data;
        std::vector<std::string> switches;
        const char* message;
    } cases[] = {
        {"22 comma fields",
         "93041,0011,0610110001237,19650412,2,2826,11,X,X,0,19950901,05,XXXX,11,F300,XXXX,00,X,99991231,XX,1,25A\n",
         {},
         "Only 22 fields in Line 00000001\n"},
        {"87 fixed columns",
         fixed_line(baseline()).substr(0, 87) + "\n",
         {"-tf"},
         "Only 22 full field(s) in Line 00000001\n"},
    };
    for (const auto& c : cases) {
        StaffDir dir;
        dir.write("staff.dat", c.data);
        std::vector<std::string> args = {"staff.dat", "-q"};
        args.insert(args.end(), c.switches.begin(), c.switches.end());
        auto r = dir.run_staff(args);
        EXPECT_EQ(r.status, 0) << c.name;
        // The message may arrive on the console or in the error file. Joining the two lets the
        // check pass for either place.
        EXPECT_NE((r.err + dir.read("93041.err")).find(c.message), std::string::npos) << c.name << "\n" << r.err;
    }
    // Whole lines of either layout are no structure error.
    StaffDir dir;
    dir.write("staff.asc", fixed_line(baseline()));
    // The record is 88 columns plus the newline. This pins the fixed case above: cutting at 87
    // leaves TOTSAL one column short, so 22 full fields remain.
    EXPECT_EQ(fixed_line(baseline()).size(), 89u);
    EXPECT_EQ(dir.run_staff({"staff.asc", "-tf", "-q"}).status, 1);
}

TEST(StaffProgram, IgnoreSwitchAcceptsFieldsOneToTwentyThree) {
    StaffDir dir;
    dir.write("staff.csv", csv_line(bad_salary()));
    // The switch counts fields from 1, so 23 is TOTSAL, the last one. With its only breach
    // ignored, the file counts as having no errors.
    auto skipped = dir.run_staff({"staff.csv", "-i23", "-q"});
    EXPECT_EQ(skipped.status, 1) << skipped.err;
    // With -n the list works the other way round: only field 1 is named, yet the TOTSAL breach
    // goes uncounted.
    auto only_first = dir.run_staff({"staff.csv", "-i1", "-n", "-q"});
    EXPECT_EQ(only_first.status, 1) << only_first.err;

    // A refused switch ends with 255, apart from the 0 and 1 of a completed check.
    auto rejected = dir.run_staff({"staff.csv", "-i24", "-q"});
    EXPECT_EQ(rejected.status, 255);
    EXPECT_NE(rejected.err.find("Field number out of range 24\n"), std::string::npos) << rejected.err;
}

// The staff identifier comes from columns 9 to 21 and no contract column follows.
TEST(StaffProgram, ErrorLinesCarryTheStaffIdentifierOnly) {
    const Record rec = bad_salary();
    // The identifier follows fields of 5 and 4 columns, so its 13 characters fill columns 9 to 21
    // counted from zero. The reports pad it to 16.
    const std::string id = rec[STAFFID];
    struct {
        const char* name;
        std::vector<std::string> switches;
        std::string data;
        std::string expected;
    } cases[] = {
        {"fixed report",
         {"-uf"},
         csv_line(rec),
         format("%-8s %-16s %-3s %-8s %-6s %-4s %-40s %-500s\n", "Record", "ID", "Fld", "Abbrev", "Error", "Sev.",
                "Data", "English Text of Rule") +
             format("%08lu %-16s %03u %-8s %06u %04u %-40s %-500s\n", 1ul, id.c_str(), 23u, "TOTSAL", 33600u, 99u,
                    "<0012345>", "This field must contain 9999999.")},
        {"comma report",
         {"-uc"},
         csv_line(rec),
         "Record,ID,Fld,Abbrev,Error,Sev.,Data,English Text of Rule\n"
         "00000001,\"" +
             id + "\",023,TOTSAL,033600,0099,\"<0012345>\",\"This field must contain 9999999.\"\n"},
        {"raw lines of fixed input",
         {"-r", "-tf"},
         fixed_line(rec),
         format("%08lu %-16s %02u %03u %-8s %06u %04u %s <%s> %s %s\n", 1ul, id.c_str(), 41u, 23u, "TOTSAL", 33600u,
                99u, "", "0012345", "    ", "    ")},
    };
    for (const auto& c : cases) {
        StaffDir dir;
        dir.write("staff.dat", c.data);
        std::vector<std::string> args = {"staff.dat", "-q"};
        args.insert(args.end(), c.switches.begin(), c.switches.end());
        dir.run_staff(args);
        // The whole file is compared, so a lost padding space, a second breach or an unexpected
        // header fails the case. The raw layout is expected to have no header line.
        EXPECT_EQ(dir.read("93041.err"), c.expected) << c.name;
    }
}

TEST(StaffProgram, BatchFilesUseTheStaffHeaderAndCatalogueOrder) {
    StaffDir dir;
    // STAFFID breaches in check order, one per line; the summary lists them
    // in catalogue order.
    std::string data;
    // Each identifier has to break one rule that no other breaks. A rule hit twice would show a
    // count of 2 and drop out of the list matched below.
    for (const char* id :
         {"000001123456", "1X00011234568", "0010001234564", "00000112345AB", "0000011234567", "0000000000000"})
        data += csv_line(with({{STAFFID, id}}));
    dir.write("staff.csv", data);
    // The number given to -f becomes the file name, padded with zeros to eight digits: 9 gives
    // 00000009.
    auto r = dir.run_staff({"staff.csv", "-f9", "-odump.txt"});
    EXPECT_EQ(r.status, 0) << r.err;

    const std::string errors = dir.read("00000009.ERRORS");
    // This header opens with two blank lines and puts the text before the data, unlike the fixed
    // report's header.
    const std::string header = format("\n\n%-8s %-16s %-3s %-8s %-6s %-4s %-32s %s\n", "Record", "ID", "Fld", "Abbrev",
                                      "Rule", "Sev.", "Error Text", "Data");
    EXPECT_EQ(errors.substr(0, header.size()), header);

    const std::string summary = dir.read("00000009.SUMMARY");
    EXPECT_NE(summary.find("Field : 003 STAFFID\n"), std::string::npos) << summary;
    std::vector<std::string> order;
    // The match iterator keeps a pointer to the regex, so it must be a named object that outlives
    // the loop.
    static const std::regex rule(R"(Rule (\d+) \( Error \) : Count of Records = 1)");
    for (std::sregex_iterator it(summary.begin(), summary.end(), rule), end; it != end; ++it) order.push_back((*it)[1]);
    // The expected order is neither numeric nor the order of the input lines, so sorting either
    // list would hide a change in the catalogue order.
    EXPECT_EQ(order, (std::vector<std::string>{"33607", "33606", "33605", "33559", "33610", "33560"}));
    // The fourth identifier, 00000112345AB, causes this text: its twelfth character is A.
    EXPECT_NE(summary.find("Characters 7 to 12 of this field must be numeric.\n"), std::string::npos);
}

TEST(StaffProgram, ControlFileAndExpectedDataFileName) {
    struct {
        const char* data_file;
        std::vector<std::string> switches;
        const char* format;
        bool advice;
    } cases[] = {
        {"staff.csv", {}, "csv", true},
        {"0011_041.csv", {}, "csv", false},
        {"0011_041.asc", {"-tf"}, "asc", false},
    };
    for (const auto& c : cases) {
        StaffDir dir;
        const std::string f = c.format;
        dir.write(c.data_file, f == "asc" ? fixed_line(baseline()) : csv_line(baseline()));
        std::vector<std::string> args = {c.data_file, "-c", "-q"};
        args.insert(args.end(), c.switches.begin(), c.switches.end());
        auto r = dir.run_staff(args);
        // The control file has the same name in all three cases, even for staff.csv, whose name
        // holds no 0011. That part agrees with the record's TELOID.
        const std::string ctl = dir.read("0011_041.ctl");
        EXPECT_NE(ctl.find("RecordType=93041"), std::string::npos) << c.data_file << "\n" << ctl;
        EXPECT_NE(ctl.find("Format=" + f), std::string::npos) << c.data_file;
        EXPECT_NE(ctl.find("TELOID=0011"), std::string::npos) << c.data_file;
        // The advice appears only when the data file's name differs from the expected one, whose
        // extension follows the input format. It is printed even under -q.
        const bool advised = r.out.find("The Data File should be called 0011_041." + f + ".") != std::string::npos;
        EXPECT_EQ(advised, c.advice) << c.data_file << "\n" << r.out;
    }
}

TEST(StaffProgram, VariantErrorFileName) {
    StaffDir dir;
    dir.write("staff.csv", csv_line(bad_salary()));
    auto r = dir.run_staff({"staff.csv", "-g6", "-q"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(dir.exists("93141.err"));
    // The variant name replaces the usual one; the run does not write both files.
    EXPECT_FALSE(dir.exists("93041.err"));
    // Rule numbers are padded to six digits in the report, so 33600 is sought as 033600.
    EXPECT_NE(dir.read("93141.err").find("033600"), std::string::npos);
}
