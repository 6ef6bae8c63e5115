// The report tool: reading run outputs, escaping, and its command line.
#include <gtest/gtest.h>

#ifdef REPORT_TOOL

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <sstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "html_values.hpp"
#include "in_order.hpp"
#include "json_text.hpp"
#include "line_spool.hpp"
#include "info_reader.hpp"
#include "line_parsers.hpp"
#include "../runfiles/line_reader.hpp"  // the engine has a header of the same name
#include "run_loader.hpp"
#include "test_support.hpp"
#include "text_escape.hpp"
#include "writers.hpp"

namespace {

using testsupport::ScratchDir;
namespace fs = std::filesystem;

// The stored runs, comma_run and batch_run, are read where they lie. Tests that change a run's
// files or aim an output at them copy the directory into a scratch directory first, so the stored
// files stay the same for the other tests.
const fs::path kFixtures = REPORT_FIXTURES;

// The two headers differ only in the Contract ID column. A contract line parsed by the staff
// rules, or the reverse, is refused, so the header at the top of an error file has to match the
// lines a test puts below it.
const std::string kContractHeader = "Record,ID,Contract ID,Fld,Abbrev,Error,Sev.,Data,English Text of Rule\n";
const std::string kStaffHeader = "Record,ID,Fld,Abbrev,Error,Sev.,Data,English Text of Rule\n";
// Enough for a run to load: one record and no error or warning counts. With a header-only error
// file the tool ends with status 0, as the staff run in BadInputsFailWithAMessage shows.
const std::string kMinimalInfo = "[Main]\nRulesVersion=1.3\nNumberOfRecords=1\n\n";

// The list is taken by value so that the program name can be put in front as argv[0] without
// changing the caller's. The tool runs inside the scratch directory, so relative names such as
// "out.html" land there, and an output of "-" comes back in the result's out.
testsupport::RunResult run_tool(const ScratchDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), "validator-report");
    return dir.run(REPORT_TOOL, args);
}

// The counts are those of the stored files. In comma_run, 6 of the 7 lines are errors, which
// leaves one warning, and its data structure error does not stop the run from being complete.
TEST(ReportLoad, FixtureRunsGiveTheirCounts) {
    struct Case {
        const char* dir;
        const char* mode;
        std::size_t lines, error_lines, structure_errors;
        unsigned long top_rule, top_count;
        std::size_t fields;
    } cases[] = {
        {"comma_run", "comma", 7, 6, 1, 31560, 3, 5},
        {"batch_run", "batch", 6, 4, 0, 31560, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        runfiles::RunReport r = runfiles::load_run(kFixtures / c.dir, {});
        EXPECT_EQ(r.mode, c.mode);
        EXPECT_EQ(r.record_code, "93042");
        EXPECT_EQ(r.line_count, c.lines);
        EXPECT_EQ(r.error_line_count, c.error_lines);
        EXPECT_EQ(r.structure_errors.size(), c.structure_errors);
        // This has to be an ASSERT: the next two lines index the first rule, and an EXPECT would
        // go on into an empty list.
        ASSERT_FALSE(r.rules.empty());
        EXPECT_EQ(r.rules[0].rule, c.top_rule);
        EXPECT_EQ(r.rules[0].count, c.top_count);
        EXPECT_EQ(r.fields.size(), c.fields);
        EXPECT_TRUE(r.complete());
    }
}

// Covers what a batch run takes from its own files: the number 42, the rule texts and labels, and
// the order in which rules, fields and lines come out.
TEST(ReportLoad, BatchRulesComeFromTheSummary) {
    runfiles::RunReport r = runfiles::load_run(kFixtures / "batch_run", {});
    ASSERT_TRUE(r.batch_number.has_value());
    EXPECT_EQ(*r.batch_number, 42u);
    EXPECT_EQ(r.info_value("main", "exitcode").value_or("?"), "0");
    // Long texts, the summary's labels, and the equal counts in rule order.
    std::vector<unsigned long> order;
    // Rules are sorted by count, highest first, and by rule number where counts are equal. Of the
    // 6 lines rule 31560 has 2 and so comes first; the other four rules have one each and follow
    // as 31546, 31561, 31624, 33613.
    for (const auto& h : r.rules) order.push_back(h.rule);
    EXPECT_EQ(order, (std::vector<unsigned long>{31560, 31546, 31561, 31624, 33613}));
    EXPECT_EQ(r.rules[3].text, "SALREF is expected & was not given.");
    EXPECT_TRUE(r.rules[3].warning);
    EXPECT_FALSE(r.rules[0].warning);
    // Fields go by number and not by count: CONFTE stands second with 3 lines, behind INSTID,
    // which has the lower field number and a single line.
    EXPECT_EQ(r.fields[1].name, "CONFTE");
    EXPECT_EQ(r.fields[1].count, 3u);
    std::vector<runfiles::ErrorLine> lines;
    runfiles::for_each_line(r, [&](const runfiles::ErrorLine& l) { lines.push_back(l); });
    // The error lines come first and the warnings after them, so with 4 errors and 2 warnings the
    // indexes 0 to 3 are errors and 4 and 5 are warnings. The size is asserted because the checks
    // below index up to 5.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[3].contract_id.value_or("?"), "C 3");
    EXPECT_EQ(lines[3].data, "a <b> & c");
    EXPECT_TRUE(lines[5].warning());
}

// A comma file gives a structure error as a heading with the file name and line number, then
// message lines up to a blank line. The message must keep both of its lines, joined by a line
// feed, without the heading and without the blank line.
TEST(ReportLoad, StructureErrorsOfTheCommaFileKeepLineAndWholeMessage) {
    ScratchDir dir;
    // The flag's value has a blank at each end, which must not turn into a second error or a note
    // beside the one read from the error file. There is no [Main] section, so the run has no
    // statistics and is not complete.
    dir.write("93041.INF", "[Flags]\nDataStructureError= Illegal character (x) in Data File, Line 2 at position 3. \n");
    dir.write("93041.err", kStaffHeader +
                               "\ndata.csv         Line 00000002: Data Structure Error \n"
                               "Illegal character (x) in Data File, Line 2 at position 3.\n"
                               "Processing terminated due to illegal character.\n\n");
    runfiles::RunReport r = runfiles::load_run(dir.path(), {});
    EXPECT_FALSE(r.complete());
    ASSERT_EQ(r.structure_errors.size(), 1u);
    EXPECT_EQ(r.structure_errors[0].line, 2u);
    EXPECT_EQ(r.structure_errors[0].message,
              "Illegal character (x) in Data File, Line 2 at position 3.\n"
              "Processing terminated due to illegal character.");
    EXPECT_TRUE(r.notes.empty());
}

// One line of severity 0099 is read where the information file claims 3 errors, which gives a
// note. The warnings agree at 0, so there must be no second note.
TEST(ReportLoad, CountsThatDisagreeWithTheInformationFileAreNoted) {
    ScratchDir dir;
    dir.write("93042.INF", "[Main]\nNumberOfRecords=2\nNumberOfErrors=3\nNumberOfWarnings=0\n");
    dir.write("93042.err", kContractHeader + "00000001,\"S\",C,002,INSTID,031546,0099,\"<1>\",\"T\"\n");
    runfiles::RunReport r = runfiles::load_run(dir.path(), {});
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_EQ(r.notes[0], "NumberOfErrors is 3 but 1 error line(s) were read");
}

// Lines are read in blocks: a line across a block's end, a line too long,
// a carriage return before the line feed and a last line without one.
TEST(ReportLineReader, LinesAcrossBlocksAndCuts) {
    // The two long lines sit on either side of the limit: ten bytes over it, and exactly at it.
    // The first must come back cut to kMaxLine bytes and the second whole and not marked as cut.
    const std::size_t max = runfiles::LineReader::kMaxLine;
    const std::string too_long(max + 10, 'x');
    const std::string fits(max, 'y');
    std::string text;
    std::vector<std::string> expected;
    // When i is divisible by 3 the line ends in a carriage return and a line feed, otherwise in a
    // line feed alone. Both must read as the same text, so the expected lines carry neither.
    for (int i = 0; i < 20000; ++i) {  // well past the first block
        text += "line " + std::to_string(i) + (i % 3 ? "\n" : "\r\n");
        expected.push_back("line " + std::to_string(i));
    }
    // After the cut line the reader must drop its remaining ten bytes and go on at the next line,
    // or the five expected lines would shift. The doubled line feed gives an empty line, and the
    // last line loses its carriage return although no line feed follows.
    text += too_long + "\r\n" + fits + "\n\n" + fits + "\r\n" + "last\r";
    for (const std::string& l : {too_long.substr(0, max), fits, std::string(), fits, std::string("last")})
        expected.push_back(l);
    ScratchDir dir;
    dir.write("lines.txt", text);
    runfiles::LineReader in((dir / "lines.txt").string());
    std::vector<std::string> got;
    std::vector<bool> cut;
    for (std::string l; in.next(l);) {
        got.push_back(l);
        // was_cut() speaks of the line just returned, so it is noted before the next call to
        // next().
        cut.push_back(in.was_cut());
    }
    // The loop ends as soon as next() gives false; failed() then shows that this was the end of
    // the file and not a read error.
    EXPECT_FALSE(in.failed());
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]) << i;
    // Index 20000 is the first line after the 20,000 short ones, the one that is too long; 20001
    // is the line of exactly the greatest length.
    EXPECT_TRUE(cut[20000]);
    EXPECT_FALSE(cut[20001]);
}

// Values are written into the line without escaping, so quotes and commas in them look like the
// layout's own. The rows fix how that is settled: the contract ID ends at the first run of columns
// that fits, here ",009,CONFTE,031560,0099,", and the data ends at the last closing separator
// before the text.
TEST(ReportParse, CommaLines) {
    struct Case {
        const char* line;
        bool contract;
        bool ok;
        // The defaults let a row for a line that must be refused stop after the first three
        // members.
        const char* staff = "";
        const char* contid = nullptr;
        unsigned long rule = 0;
        const char* data = "";
        const char* text = "";
    } cases[] = {
        {"00000003,\"S1\",C9,009,CONFTE,031560,0099,\"<1.5>\",\"Must be 0 to 1, inclusive\"", true, true, "S1", "C9",
         31560, "1.5", "Must be 0 to 1, inclusive"},
        {"00000003,\"S1\",009,CONFTE,031560,0099,\"<1.5>\",\"T\"", false, true, "S1", nullptr, 31560, "1.5", "T"},
        // Unescaped quotes and commas in the record's own values.
        {"00000004,\"S\",\"1\",C,2,009,CONFTE,031560,0099,\"<a>\",\"b,009,X,000001,0099,\"<\">\",\"T\"", true, true,
         "S", "\"1\",C,2", 31560, "a>\",\"b,009,X,000001,0099,\"<\"", "T"},
        {"00000005,\"S\",C,009,CONFTE,031560,0099,\"<>\",\"\"", true, true, "S", "C", 31560, "", ""},
        // Separators in the data, several within a word of the line; the last is the real one.
        {"00000006,\"S\",C,009,CONFTE,031560,0099,\"<a>\",\"b>\",\"c>>\",\"A text of more than > eight bytes\"", true,
         true, "S", "C", 31560, "a>\",\"b>\",\"c>", "A text of more than > eight bytes"},
        {"Record,ID,Contract ID,Fld,Abbrev,Error,Sev.,Data,English Text of Rule", true, false},
        {"0000005,\"S\",C,009,CONFTE,031560,0099,\"<x>\",\"T\"", true, false},
        {"00000005,\"S\",C,009,CONFTE,031560,0099,\"<x>\",\"T", true, false},
        {"00000005,\"S\",009,CONFTE,031560,0099,\"<x>\",\"T\"", true, false},  // no contract column
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Refused lines include a seven-digit line number, a text without its closing quote, and a
        // staff line read as a contract line, which has no column to take the contract ID from.
        auto parsed = runfiles::parse_comma_line(c.line, c.contract);
        ASSERT_EQ(parsed.has_value(), c.ok);
        // A refused line leaves nothing to look into, so the checks below would read an empty
        // optional.
        if (!c.ok) continue;
        EXPECT_EQ(parsed->staff_id, c.staff);
        // In the staff layout the contract ID is absent and not an empty string, so the two cases
        // are told apart by has_value().
        EXPECT_EQ(parsed->contract_id.has_value(), c.contid != nullptr);
        if (c.contid) {
            EXPECT_EQ(*parsed->contract_id, c.contid);
        }
        EXPECT_EQ(parsed->field, 9u);
        EXPECT_EQ(parsed->field_name, "CONFTE");
        EXPECT_EQ(parsed->rule, c.rule);
        EXPECT_EQ(parsed->severity, 99u);
        // For data "a>\",\"b>\",\"c>" the line holds three places that look like the end of the
        // data. Taking the first would give "a" and push the rest into the text.
        EXPECT_EQ(parsed->data, c.data);
        EXPECT_EQ(parsed->text, c.text);
    }
}

TEST(ReportParse, PlainAndSummaryLines) {
    // The 24 blanks that stand behind the closing bracket of a plain line. They belong to the
    // layout: the line without them further down is refused.
    const std::string fill = "        " + std::string(4, ' ') + "        " + std::string(4, ' ');
    // Staff program, with a short text (-x) in front of the data.
    auto staff = runfiles::parse_plain_line(
        "00000012 ABC              005 BIRTHDTE 033563 0099 Birth date out of range  <19000101>" + fill, false);
    ASSERT_TRUE(staff);
    EXPECT_EQ(staff->line, 12u);
    EXPECT_EQ(staff->staff_id, "ABC");
    EXPECT_FALSE(staff->contract_id);
    EXPECT_EQ(staff->field_name, "BIRTHDTE");
    // Two blanks stand between the short text and the bracket. The last one is the separator, the
    // other stays with the text, which is why the expected value ends in a blank.
    EXPECT_EQ(staff->text, "Birth date out of range ");
    EXPECT_EQ(staff->data, "19000101");
    // The contract layout read as the staff one (and the tail cut) fails.
    EXPECT_FALSE(runfiles::parse_plain_line(
        "00000001 S                C1                   002 INSTID   031546 0099  <9999>" + fill, false));
    EXPECT_FALSE(runfiles::parse_plain_line("00000001 S                002 INSTID   031546 0099  <9999>", false));

    auto rule = runfiles::parse_summary_rule("Rule 0042 (Warning) : Count of Records = 7");
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->rule, 42u);
    EXPECT_TRUE(rule->warning);
    EXPECT_EQ(rule->count, 7u);
    EXPECT_FALSE(runfiles::parse_summary_rule("Rule 31546 (Error) : Count of Records = 1"));
    auto field = runfiles::parse_summary_field("Field : 009 CONFTE");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->field, 9u);
    EXPECT_EQ(field->name, "CONFTE");
    // The line number is found inside the wording of a message; 0 means that the message names no
    // line.
    EXPECT_EQ(runfiles::message_line_number("Zero length line(ln= 00000007) in Data File."), 7u);
    EXPECT_EQ(runfiles::message_line_number("Illegal character (\") in Data File"), 0u);
}

TEST(ReportInfo, LookupFollowsTheProgramsRules) {
    // The text mixes both kinds of line end and closes without one. It also holds a key before the
    // first section, a line without an equals sign, and a second [main] that differs from the
    // first only in case.
    runfiles::InfoFile f = runfiles::InfoFile::parse(
        "stray=1\r\n[Main] trailing\r\nA=1\r\nno equals sign\r\n[Time]\nB=2\n[main]\nC = 3\nC = 4\nFax=123");
    // A key that stands before the first section header belongs to no section, so looking in the
    // first one does not find it.
    EXPECT_FALSE(f.get("Main", "stray"));
    EXPECT_FALSE(f.get("Main", "A"));  // hidden by the later [main]
    // Section and key are compared without regard to case, and the last of two equal keys wins, so
    // 4 is found and not 3. Blanks around the equals sign are kept: the one before it is part of
    // the key looked up, the one after it part of the value.
    EXPECT_EQ(f.get("MAIN", "c ").value_or("?"), " 4");
    EXPECT_EQ(f.get("time", "b").value_or("?"), "2");
    EXPECT_EQ(f.get("main", "Fax").value_or("?"), "123");
}

TEST(ReportEscape, HtmlAndJson) {
    EXPECT_EQ(report::html_escape("<a href='x'>&\"</a>"), "&lt;a href=&#39;x&#39;&gt;&amp;&quot;&lt;/a&gt;");
    EXPECT_EQ(report::html_escape("caf\xC3\xA9"), "caf\xC3\xA9");  // valid UTF-8 stays
    EXPECT_EQ(report::html_escape("caf\xE9"), "caf\xC3\xA9");      // a lone byte reads as Latin-1
    // The length is given because the string holds a zero byte, at which a plain literal would
    // end. The control bytes become U+FFFD. The expected text is split into two literals because
    // the b would otherwise be read as a further hex digit of the escape before it.
    EXPECT_EQ(report::html_escape(std::string("a\0b\x1b", 4)),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
    // The first byte is followed by no continuation byte and the second by a blank, so both are
    // taken as Latin-1 and become two bytes each. The complete pair at the end must not be
    // converted a second time.
    EXPECT_EQ(report::valid_utf8("\xE9\xC3 caf\xC3\xA9"), "\xC3\xA9\xC3\x83 caf\xC3\xA9");
}

// The stored run has markup in its values. The page must show them as text, and needs nothing from
// outside itself to be displayed.
TEST(ReportTool, HtmlKeepsFileTextAsText) {
    ScratchDir dir;
    auto r = run_tool(dir, {(kFixtures / "comma_run").string(), "out.html"});
    ASSERT_EQ(r.status, 1) << r.err;
    std::string html = dir.read("out.html");
    EXPECT_EQ(html.find("<script>alert"), std::string::npos);
    // The value already holds "&amp;" in the file, so the page must read "&amp;amp;". A shorter
    // form would mean that the value was taken for markup that had been escaped before.
    EXPECT_NE(html.find("x&quot;,&quot;y&lt;script&gt;alert(1)&lt;/script&gt;&amp;amp;"), std::string::npos);
    EXPECT_NE(html.find("12345&lt;b&gt;&amp;0033"), std::string::npos);
    // Offline: nothing is fetched from anywhere.
    EXPECT_EQ(html.find("src="), std::string::npos);
    EXPECT_EQ(html.find("href="), std::string::npos);
    EXPECT_EQ(html.find("@import"), std::string::npos);
    EXPECT_NE(html.find("<svg id=\"chart\""), std::string::npos);
}

// Programs read this document, so the test fixes names, types and the difference between null and
// zero. A change that breaks it changes the format those readers rely on.
TEST(ReportTool, JsonHasTheDocumentedShape) {
    ScratchDir dir;
    auto r = run_tool(dir, {"--json", (kFixtures / "batch_run").string(), "-"});
    // Status 1 is the right end here: the run was checked and has errors, and the report was still
    // written in full.
    ASSERT_EQ(r.status, 1) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["format"], "validator-report");
    EXPECT_EQ(j["version"], 2);
    EXPECT_EQ(j["verdict"]["result"], "failed");
    EXPECT_EQ(j["verdict"]["reason"], "errors");
    EXPECT_EQ(j["verdict"]["message"], "4 errors, 2 warnings in 3 records");
    EXPECT_EQ(j["mode"], "batch");
    EXPECT_EQ(j["record_code"], "93042");
    EXPECT_EQ(j["batch_number"], 42);
    EXPECT_EQ(j["data_file"]["name"], "C2008_042.csv");
    // The data file named by the run is not beside the stored files. It is then reported as not
    // found with a null size, since 0 would say that the file was empty.
    EXPECT_EQ(j["data_file"]["found"], false);
    EXPECT_TRUE(j["data_file"]["size"].is_null());
    const auto& run = j["run"];
    EXPECT_EQ(run["complete"], true);
    EXPECT_EQ(run["records"], 3);
    // The checksum is a string while the counts are numbers, and a version the run did not record
    // is null. Index 0 of the command line is the program's own argument, so the data file stands
    // at index 1.
    EXPECT_EQ(run["checksum"], "101");
    EXPECT_TRUE(run["engine_version"].is_null());
    EXPECT_EQ(run["exit_code"], 0);
    EXPECT_EQ(run["error_limit"], 1000);
    EXPECT_EQ(run["command_line"][1], "C2008_042.csv");
    // Whole objects are compared here, so an added or renamed key fails the test as well as a
    // wrong number.
    EXPECT_EQ(j["totals"],
              nlohmann::json::parse(R"({"lines":6,"error_lines":4,"warning_lines":2,"structure_errors":0})"));
    ASSERT_EQ(j["rules"].size(), 5u);
    EXPECT_EQ(j["rules"][0]["rule"], 31560);
    EXPECT_EQ(j["fields"][0], nlohmann::json::parse(R"({"field":2,"name":"INSTID","count":1})"));
    ASSERT_EQ(j["lines"].size(), 6u);
    EXPECT_EQ(j["lines"][0]["contract_id"], "C001");
    EXPECT_EQ(j["lines"][3]["data"], "a <b> & c");
    // Severity is written one way everywhere.
    for (const auto* list : {&j["rules"], &j["lines"]}) {
        for (const auto& item : *list) {
            EXPECT_TRUE(item["severity"] == "error" || item["severity"] == "warning") << item;
        }
    }
    EXPECT_EQ(j["lines"][4]["severity"], "warning");
    EXPECT_TRUE(j["structure_errors"].empty());
}

// One run directory a case: an information file, its error file and
// perhaps the data file it names.
struct RunCase {
    const char* name;
    std::string info;
    std::string errors;  // after the header; nullptr-like "" for none
    int data_lines;      // lines of the data file; -1 for no data file
    // result and reason are compared exactly. message needs only to be contained in the verdict's
    // message, so a row can leave out the rest of the sentence.
    const char* result;
    const char* reason;
    const char* message;
    int status;  // validate-return's scheme: 0 passed, 1 errors, 3 not checked
};

// Arg000 is supplied here, so args starts at Arg001, and its nArgs has to count Arg000 too: with
// Arg001 and Arg002 it is 3. The [Flags] section is written only when a flag is given.
std::string info_file(const std::string& main, const std::string& args, const std::string& flags = "") {
    return "[Main]\n" + main + "\n[Args]\nArg000=93042\n" + args + "\n" +
           (flags.empty() ? "" : "[Flags]\n" + flags + "\n");
}

// Each row is a whole run directory, judged by what its files say together: the counts in the
// information file, the options in its arguments, a structure error flag, and the number of lines
// in the data file.
TEST(ReportVerdict, FromTheRunsFiles) {
    const std::string args = "Arg001=data.csv\nArg002=-uc\nnArgs=3";
    // The severity column decides which of the two a line is: 0099 is an error, 0009 a warning.
    const std::string error_line = "00000002,\"S\",C,009,CONFTE,031560,0099,\"<2>\",\"T\"\n";
    const std::string warning_line = "00000003,\"S\",C,017,SALREF,031624,0009,\"<S99>\",\"W\"\n";
    const std::string structure =
        "\ndata.csv         Line 00000004: Data Structure Error Only 20 fields in Line 00000004\n\n";
    // Makes the statistics a finished run leaves behind. The row "no statistics" goes without
    // them, and this alone turns it into a run that ended early.
    auto stats = [](const char* records, const char* errors, const char* warnings) {
        return std::string("NumberOfRecords=") + records + "\nNumberOfErrors=" + errors +
               "\nNumberOfWarnings=" + warnings + "\nChecksum=1";
    };
    // An error limit counts as a cut only when lines were left unchecked: 1,000 errors at record
    // 775 of 800 lines is incomplete, while 1,000 errors at record 5 of 5 is an ordinary failure.
    // Those rows have empty error files, so the figures come from the information file. An
    // incomplete run ends with status 1 if errors were found and with 3 if none were.
    const RunCase cases[] = {
        {"clean", info_file(stats("5", "0", "0"), args), "", 5, "passed", "clean",
         "no errors or warnings in 5 records", 0},
        {"warnings only", info_file(stats("5", "0", "1"), args), warning_line, 5, "passed", "warnings",
         "no errors, 1 warning in 5 records", 0},
        {"errors", info_file(stats("5", "1", "1"), args), error_line + warning_line, 5, "failed", "errors",
         "1 error, 1 warning in 5 records", 1},
        {"cut off by the default limit", info_file(stats("775", "1000", "0"), args), "", 800, "incomplete",
         "error_limit", "stopped at line 775 by the error limit of 1,000; run again with -e0 to check the whole file", 1},
        {"a limit of its own", info_file(stats("3", "5", "0"), "Arg001=data.csv\nArg002=-E 5\nnArgs=3"), "", 9,
         "incomplete", "error_limit",
         "stopped at line 3 by the error limit of 5; run again with -e0 to check the whole file", 1},
        {"limit reached on the last line", info_file(stats("5", "1000", "0"), args), "", 5, "failed", "errors",
         "1,000 errors, 0 warnings in 5 records", 1},
        {"limit reached, no data file", info_file(stats("775", "1000", "0"), args), "", -1, "incomplete", "error_limit",
         "reached the error limit of 1,000 at line 775 and the data file is not at hand", 1},
        {"no limit, fewer records than lines", info_file(stats("5", "2000", "0"), args + "\nArg003=-e0"), "", 8,
         "incomplete", "records_short", "checked 5 of the data file's 8 lines", 1},
        {"structure error", info_file("RulesVersion=1.3", args, "DataStructureError=Only 20 fields in Line 00000004 "),
         error_line + structure, 9, "incomplete", "structure_error",
         "stopped at line 4 by a data structure error: Only 20 fields in Line 00000004", 1},
        {"structure error let through by -y",
         info_file(stats("5", "0", "0"), args + "\nArg003=-y", "DataStructureError=Only 20 fields in Line 00000004 "),
         structure, 5, "failed", "errors", "0 errors, 0 warnings, 1 data structure error in 5 records", 1},
        {"no statistics", info_file("RulesVersion=1.3\nVersion=2.27", args), "", 5, "incomplete", "no_statistics",
         "ended before it recorded its statistics", 3},
        {"fewer records than lines, none in error", info_file(stats("5", "0", "0"), args), "", 8, "incomplete",
         "records_short", "checked 5 of the data file's 8 lines", 3},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write("93042.INF", c.info);
        dir.write("93042.err", kContractHeader + c.errors);
        // With -1 the file is not created at all, which is another case than a file of no lines:
        // the verdict then has to say that the data file is not at hand.
        if (c.data_lines >= 0) {
            std::string data;
            // The content of the lines plays no part in the verdicts expected here, only their
            // number does.
            for (int i = 0; i < c.data_lines; ++i) data += "93042,1234\n";
            dir.write("data.csv", data);
        }
        auto r = run_tool(dir, {"--json", dir.path().string(), "-"});
        EXPECT_EQ(r.status, c.status) << r.err;
        const auto verdict = nlohmann::json::parse(r.out)["verdict"];
        EXPECT_EQ(verdict["result"], c.result);
        EXPECT_EQ(verdict["reason"], c.reason);
        EXPECT_NE(verdict["message"].get<std::string>().find(c.message), std::string::npos) << verdict["message"];
        // The page leads with the same verdict, coloured by its result.
        auto page = run_tool(dir, {dir.path().string(), "-"});
        EXPECT_NE(page.out.find(std::string("class=\"verdict ") + c.result + "\""), std::string::npos);
        // No empty table of lines.
        const bool lines = c.errors.find("\"<") != std::string::npos;
        // A breach line is recognised by the quote and bracket that open its data. A structure
        // error has none, so a run with only that shows the "no-lines" note, and exactly one of
        // the note and the table is on the page.
        EXPECT_EQ(page.out.find("id=\"no-lines\"") == std::string::npos, lines);
        EXPECT_EQ(page.out.find("<table id=\"lines\"") != std::string::npos, lines);
    }
}

// Runs that failed before they recorded their statistics.
TEST(ReportVerdict, RunsThatEndedBeforeTheirStatistics) {
    struct Case {
        const char* name;
        // Pairs of file name and content. The name tells the kind of run: 00000003.INF is a batch
        // run, the 93041 and 93042 names belong to single runs.
        std::vector<std::pair<std::string, std::string>> files;
        const char* reason;
        const char* message;
    } cases[] = {
        {"internal error in batch mode",
         {{"00000003.INF", "[Flags]\nInternalError=IERR_FINPUT\n\n[Main]\nNumberOfRecords=0\n"}},
         "internal_error",
         "ended by an internal error (IERR_FINPUT) before it checked the file"},
        {"no information file, empty error file",
         {{"93041.err", ""}},
         "no_information_file",
         "ended before it wrote its information file"},
        {"no information file, header only",
         {{"93042.err", kContractHeader}},
         "no_information_file",
         "ended before it wrote its information file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        for (const auto& [name, text] : c.files) dir.write(name, text);
        runfiles::RunReport r = runfiles::load_run(dir.path(), {});
        EXPECT_EQ(r.verdict.result, runfiles::Result::incomplete);
        EXPECT_EQ(r.verdict.reason, c.reason);
        // rfind with position 0 tests for a prefix: the message must begin with the expected text
        // and may go on after it.
        EXPECT_EQ(r.verdict.message.rfind(c.message, 0), 0u) << r.verdict.message;
    }
}

// The information file describes the data file as it was when the run read it. If the data file is
// newer, the report may no longer fit it, and both the page and the JSON must say so.
TEST(ReportTool, DataFileInTheTitleAndAnOlderInformationFile) {
    ScratchDir dir;
    dir.write("93042.INF",
              info_file("NumberOfRecords=2\nNumberOfErrors=0\nNumberOfWarnings=0", "Arg001=in/data.csv\nnArgs=2"));
    dir.write("93042.err", kContractHeader);
    fs::create_directory(dir / "in");
    // Three bytes and two lines: the unterminated "b" counts as a line. It has to, because the
    // information file speaks of 2 records, and one line fewer would not agree with that.
    dir.write("in/data.csv", "a\nb");  // the last line has no line feed
    // The times are set one hour apart instead of being left to the order of writing, which could
    // fall within the resolution of the file system's clock.
    fs::last_write_time(dir / "93042.INF", fs::last_write_time(dir / "in/data.csv") - std::chrono::hours(1));

    auto page = run_tool(dir, {dir.path().string(), "-"});
    ASSERT_EQ(page.status, 0) << page.err;
    // The time is checked only as far as the first two digits of the year, since the rest depends
    // on when the test runs.
    EXPECT_NE(page.out.find("<code>in/data.csv</code>, 3 bytes, 2 lines, modified 20"), std::string::npos);
    EXPECT_NE(page.out.find("report made "), std::string::npos);
    EXPECT_NE(page.out.find("id=\"stale\""), std::string::npos);
    auto json = nlohmann::json::parse(run_tool(dir, {"--json", dir.path().string(), "-"}).out);
    EXPECT_EQ(json["data_file"]["size"], 3);
    EXPECT_EQ(json["data_file"]["lines"], 2);
    EXPECT_EQ(json["data_file"]["newer_than_information_file"], true);

    // With the information file the newer of the two, the warning must go away, so it depends on
    // the order of the times and not merely on the data file being there.
    fs::last_write_time(dir / "93042.INF", fs::last_write_time(dir / "in/data.csv") + std::chrono::hours(1));
    EXPECT_EQ(run_tool(dir, {dir.path().string(), "-"}).out.find("id=\"stale\""), std::string::npos);
}

TEST(ReportHtml, ValuesShowTheirBlanksAndCuts) {
    // The visible signs for a blank and a tab are written as UTF-8 bytes, with the name of the
    // character in the title for a reader who points at it.
    const std::string sp = "<span class=\"sp\" title=\"space\">\xE2\x90\xA3</span>";
    const std::string tab = "<span class=\"sp\" title=\"tab\">\xE2\x87\xA5</span>";
    const std::string a41(41, 'A');
    struct Case {
        std::string value;
        // The length at which the error file cuts values, 0 where it does not cut. Three dots
        // count as the mark of a cut only behind exactly that many characters: 41 letters and dots
        // at 41 are a cut value, "AB..." is a value that ends in dots.
        std::size_t cut_at;
        std::string html;
    } cases[] = {
        {"", 41, "<span class=\"val empty\">empty</span>"},
        {"abc", 41, "<span class=\"val\">abc</span>"},
        {" a b  ", 41, "<span class=\"val\">" + sp + "a b" + sp + sp + "</span>"},
        {"\tx", 41, "<span class=\"val\">" + tab + "x</span>"},
        {"  ", 41, "<span class=\"val\">" + sp + sp + "</span>"},
        {"<&>", 0, "<span class=\"val\">&lt;&amp;&gt;</span>"},
        {a41 + "...", 41,
         "<span class=\"val\">" + a41 +
             "<span class=\"cut\" title=\"longer: the error file shows only its first 41 "
             "characters\">\xE2\x80\xA6</span></span>"},
        {a41 + "...", 0, "<span class=\"val\">" + a41 + "...</span>"},  // batch files do not cut
        {"AB...", 41, "<span class=\"val\">AB...</span>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Only blanks at either end are made visible. In " a b  " the first and the last two are
        // marked and the one in the middle stays a plain blank.
        EXPECT_EQ(report::value_html(c.value, c.cut_at), c.html);
    }
}

// Counts of a text's occurrences.
std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // The search goes on one character after each match, so overlapping matches would count as
    // well: "aa" is found twice in "aaa".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A long run puts just the first page of rows into the table and the lines into data blocks for
// the page's script. The 12,345 lines give one block of 10,000 and one of 2,345.
TEST(ReportTool, ManyLinesArePagedIntoDataBlocks) {
    ScratchDir dir;
    const int lines = 12345;
    std::string err = kContractHeader;
    for (int i = 1; i <= lines; ++i) {
        char buf[128];
        std::snprintf(buf, sizeof buf, "%08d,\"S%d\",C,009,CONFTE,031560,0099,\"<%s>\",\"T\"\n", i, i,
                      i == 12000 ? "</script><b>" : "1.5");
        err += buf;
    }
    dir.write("93042.err", err);
    dir.write("93042.INF", info_file("NumberOfRecords=12345\nNumberOfErrors=12345\nNumberOfWarnings=0",
                                     "Arg001=d.csv\nArg002=-e0\nnArgs=3"));
    auto page = run_tool(dir, {dir.path().string(), "page.html"});
    ASSERT_EQ(page.status, 1) << page.err;
    const std::string html = dir.read("page.html");
    EXPECT_EQ(occurrences(html, "<tr data-field="), report::kPageRows);
    EXPECT_EQ(occurrences(html, "class=\"line-data\""), 2u);  // blocks of 10,000
    EXPECT_EQ(occurrences(html, "</script>"), 4u);            // the value stays inside its block
    // In a block the less-than sign is written as a JSON escape, which the HTML parser does not
    // take for a tag and the JSON parser turns back into the same character.
    EXPECT_NE(html.find("\\u003c/script>\\u003cb>"), std::string::npos);
    // The page is written under this temporary name first; after a successful run nothing may be
    // left under it.
    EXPECT_FALSE(dir.exists("page.html.partial"));

    auto json = run_tool(dir, {"--json", dir.path().string(), "-"});
    ASSERT_EQ(json.status, 1);
    auto j = nlohmann::json::parse(json.out);
    ASSERT_EQ(j["lines"].size(), static_cast<std::size_t>(lines));
    EXPECT_EQ(j["lines"][11999]["data"], "</script><b>");
    EXPECT_EQ(j["verdict"]["result"], "failed");
}

// A run large enough to be read in several pieces: lines of varied rules,
// values outside ASCII, text that differs from the rule's, and, where
// asked, a data structure error in the middle.
std::string many_lines(int lines, bool structure_error) {
    // Two neighbouring error lines share a record through i / 2 + 1: i = 2 and 3 are both record
    // 2, and i = 30000 is record 15001. The structure error is put in after i = lines / 2, which
    // must be even for the next line to be of the same record: 15000 and 15001 both give 7501.
    std::string err = kContractHeader;
    for (int i = 1; i <= lines; ++i) {
        char buf[160];
        // The divisors 5, 7, 11, 13 and 17 have no common factor, so field, rule, severity, value
        // and text change independently and many combinations meet within one piece.
        std::snprintf(buf, sizeof buf, "%08d,\"S%d\",C%d,%03d,F%d,0315%02d,%s,\"<%s>\",\"%s\"\n", i / 2 + 1, i, i,
                      i % 7 + 1, i % 7 + 1, i % 13, i % 11 ? "0099" : "0001", i % 5 ? "1.5" : "caf\xE9",
                      i % 17 ? "Rule text" : "Other <text>");
        err += buf;
        // The next line is of the same record, whose breaches the error explains.
        if (structure_error && i == lines / 2)
            err += "Record " + std::to_string(i / 2 + 1) + " Line " + std::to_string(i / 2 + 1) +
                   ": Data Structure Error Only 3 fields\n\n";
    }
    return err;
}

// Reading the file in pieces is a matter of speed and must not show: lines, counts and page have
// to be the same as when the lines are read from first to last.
TEST(ReportPieces, ReadSideBySideAsInOneGo) {
    for (bool structure : {false, true}) {
        SCOPED_TRACE(structure);
        ScratchDir dir;
        const int lines = 30000;  // about 3 MB: several pieces
        dir.write("93042.err", many_lines(lines, structure));
        dir.write("93042.INF", info_file("NumberOfRecords=15001\nNumberOfErrors=27272\nNumberOfWarnings=2728",
                                         "Arg001=d.csv\nArg002=-e0\nnArgs=3"));
        runfiles::LoadOptions options;
        // With this option the breaches that a structure error explains are dropped and counted
        // apart. Exactly one line is affected here, the one that follows the error in the same
        // record.
        options.leave_out_explained = true;
        const runfiles::RunReport run = runfiles::load_run(dir.path(), options);
        // The same run with its lines held, which is read in one go.
        std::vector<runfiles::ErrorLine> held;
        runfiles::for_each_line(run, [&](const runfiles::ErrorLine& l) { held.push_back(l); });
        // No line may vanish: those handed out and those left out must add up to the number
        // written.
        EXPECT_EQ(held.size() + run.left_out_errors + run.left_out_warnings, static_cast<std::size_t>(lines));
        EXPECT_EQ(run.line_count, held.size());
        EXPECT_EQ(run.left_out_errors + run.left_out_warnings, structure ? 1u : 0u);
        unsigned long long counted = 0;
        for (const runfiles::RuleHit& h : run.rules) counted += h.count;
        EXPECT_EQ(counted, held.size());

        const runfiles::LinePieces cut = runfiles::line_pieces(run, runfiles::kPieceBytes);
        // With two pieces or fewer the test would prove little about the seams between them, so it
        // stops if the file is too small for the piece size.
        ASSERT_GT(cut.pieces.size(), 2u);
        EXPECT_TRUE(cut.source.contract);
        std::vector<unsigned long> pieced;
        int broken = 0;
        for (const runfiles::Piece& piece : cut.pieces) {
            // The result tells whether the piece could be read to its end as plain error lines.
            // The structure error lies in one piece, so just that one reports false, and the
            // others are not affected by it.
            const bool whole = runfiles::for_each_line_in(run, cut.source, piece,
                                                          [&](const runfiles::ErrorLine& l) { pieced.push_back(l.line); });
            broken += whole ? 0 : 1;
        }
        EXPECT_EQ(broken, structure ? 1 : 0);
        // Only without a structure error do the pieces taken one after another have to give the
        // full list, in the same order.
        if (!structure) {
            ASSERT_EQ(pieced.size(), held.size());
            for (std::size_t i = 0; i < held.size(); ++i) ASSERT_EQ(pieced[i], held[i].line) << i;
        }

        runfiles::RunReport in_memory = run;
        // With held_lines set, the writer takes the lines from memory and not from the file, which
        // gives a second page to compare with.
        in_memory.held_lines = std::make_shared<const std::vector<runfiles::ErrorLine>>(held);
        std::ostringstream page, same;
        report::write_html(page, run);
        report::write_html(same, in_memory);
        // From the lines on: the time the page was made comes before them.
        const std::string tail = page.str().substr(page.str().find("<h2>Error lines</h2>"));
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both documents, several
        // thousand rows each, when they differ.
        EXPECT_TRUE(tail == same.str().substr(same.str().find("<h2>Error lines</h2>")));
        EXPECT_NE(tail.find("class=\"line-data\""), std::string::npos);
    }
}

// The page made from a spool of the error file, taken in stretches as the
// file is written, against the page read back from the file.
TEST(ReportSpool, GivesThePageReadBack) {
    // Fixes the time shown on the page. The writer is called in this process, so the variable is
    // set in its own environment, and it is removed at the end so that later tests see the real
    // time again.
    setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    std::string changing = kContractHeader;  // the rule's first text is not that of its later lines
    // The line numbers run from 00010001 to 00013000, so that three zeros in front give the eight
    // digits the layout asks for. Only the first line has the text "First".
    for (int i = 1; i <= 3000; ++i)
        changing += "000" + std::to_string(10000 + i) + ",\"S\",C,009,CONFTE,031560,0099,\"<x>\",\"" +
                    (i == 1 ? "First" : "Usual") + "\"\n";
    const std::string staff = kStaffHeader + "00000001,\"S1\",009,CONFTE,031560,0099,\"<1.5>\",\"T\"\n" +
                              "00000002,\"S2\",009,CONFTE,031560,0001,\"<\xE9 <b>\",\"Other\"\n";
    struct Case {
        const char* name;
        std::string code, err;
        std::size_t piece_bytes;
        // 0 means that the spool starts no threads of its own and must still give the same page.
        unsigned threads;
        // False for content a spool cannot take, a structure error or a stray line. finish() then
        // gives nothing, and the page has to be made by reading the file back.
        bool spooled;
    };
    const Case cases[] = {
        {"many lines", "93042", many_lines(30000, false), 64 * 1024, 4, true},
        {"many lines, no threads", "93042", many_lines(30000, false), 64 * 1024, 0, true},
        {"a rule whose text changes", "93042", changing, 4096, 3, true},
        {"staff layout", "93041", staff, 1 << 20, 2, true},
        {"header alone", "93042", kContractHeader, 1 << 20, 2, true},
        {"a data structure error", "93042", many_lines(3000, true), 16 * 1024, 2, false},
        {"text that is no error line", "93042", kContractHeader + "stray text\n" + staff.substr(kStaffHeader.size()),
         1 << 20, 2, false},
    };
    // made: each stretch's elements made by a caller reading its lines, a
    // thread a stretch, so that they are handed on in any order.
    for (const Case& c : cases)
    for (const bool made : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (made ? ", made by the caller" : ""));
        ScratchDir dir;
        const fs::path err = dir / (c.code + ".err");
        dir.write(c.code + ".err", c.err);
        dir.write(c.code + ".INF", info_file("NumberOfRecords=15001\nNumberOfErrors=3\nNumberOfWarnings=1",
                                             "Arg001=d.csv\nArg002=-e0\nnArgs=3"));
        // Declared outside the block so that it outlives the spool: the page is written from it
        // after the spool object is gone.
        std::optional<report::SpooledLines> spooled;
        {
            // When the caller makes the stretches itself, the spool gets no threads of its own.
            report::LineSpool spool(err, dir / "lines.spool", made ? 0 : c.threads);
            const std::vector<runfiles::Piece> pieces = runfiles::cut_into_pieces(err.string(), c.piece_bytes);
            bool taken = true;
            if (made) {
                runfiles::LineSource source{err.string(), true, false};
                // The header is in the first stretch only. The layout has to be read from there
                // before the threads start, because each of them uses the same source to read its
                // own stretch.
                runfiles::read_layout(source, pieces.front());
                std::vector<std::thread> makers;
                // Not a vector of bool: that packs several elements into one byte, and the threads
                // write their elements at the same time without a lock.
                std::vector<char> took(pieces.size());
                // The threads are started from the last stretch to the first, which makes it
                // likely that stretches arrive before their turn and have to be put back in order.
                for (std::size_t i = pieces.size(); i-- > 0;)
                    makers.emplace_back([&, i] {
                        report::MadeStretch stretch;
                        runfiles::read_comma_piece(source, pieces[i], stretch, nullptr);
                        took[i] = spool.take_made(i, pieces[i], source.contract, std::move(stretch));
                    });
                // The results may be read only after the joins, and the threads use the spool, so
                // it must not be finished before them either.
                for (std::thread& t : makers) t.join();
                // Once refused, the later stretches may be refused or not.
                taken = took.back();
            } else {
                for (const runfiles::Piece& piece : pieces)
                    if (!(taken = spool.take(piece))) break;
            }
            // finish() is called after a refusal as well: it must then give nothing, also where
            // the refusal was known only to a thread still reading.
            spooled = spool.finish();
            // A refusal may be known only once the stretches before it are read.
            if (c.spooled) {
                EXPECT_TRUE(taken);
            }
        }
        ASSERT_EQ(spooled.has_value(), c.spooled);
        if (!spooled) {
            // A spool that came to nothing removes its file. This is checked outside the block,
            // when the spool has been destroyed.
            EXPECT_FALSE(dir.exists("lines.spool"));
            continue;
        }
        runfiles::LoadOptions options;
        const runfiles::RunReport run = runfiles::load_run(dir.path(), options);
        // The second load is given the counts the spool took on the way and must come to the same
        // report as the first, which counted the lines in the file itself. The notes are compared
        // too, since they arise from those counts.
        options.counted = spooled->counted;
        const runfiles::RunReport counted = runfiles::load_run(dir.path(), options);
        std::ostringstream page, same;
        report::write_html(page, run);
        report::write_html(same, counted, *spooled);
        EXPECT_TRUE(page.str() == same.str());
        EXPECT_EQ(counted.notes, run.notes);
    }
    unsetenv("SOURCE_DATE_EPOCH");
}

TEST(ReportSpool, StretchesOutOfOrderAreRefused) {
    ScratchDir dir;
    dir.write("93042.err", many_lines(100, false));
    const std::uint64_t size = fs::file_size(dir / "93042.err");
    report::LineSpool spool(dir / "93042.err", dir / "lines.spool", 2);
    EXPECT_FALSE(spool.take({0, size / 2}));  // not at a line end
    EXPECT_FALSE(spool.finish());
    // A spool that has refused a stretch is of no further use, so the next case starts with a new
    // one and a file name of its own.
    report::LineSpool gap(dir / "93042.err", dir / "gap.spool", 2);
    const std::vector<runfiles::Piece> pieces = runfiles::cut_into_pieces((dir / "93042.err").string(), 1024);
    ASSERT_GT(pieces.size(), 2u);
    EXPECT_TRUE(gap.take(pieces[0]));
    EXPECT_FALSE(gap.take(pieces[2]));
    EXPECT_FALSE(gap.finish());

    // Stretches made by the caller: one never made leaves the spool short,
    // and once abandoned, those waiting for their turn are let go.
    runfiles::LineSource source{(dir / "93042.err").string(), true, false};
    runfiles::read_layout(source, pieces[0]);
    const auto make = [&](std::size_t i) {
        report::MadeStretch stretch;
        runfiles::read_comma_piece(source, pieces[i], stretch, nullptr);
        return stretch;
    };
    // Stretches handed in with an index may come early: number 2 is accepted while number 1 is
    // still outstanding. Only finish() can tell that number 1 never came.
    report::LineSpool short_of_one(dir / "93042.err", dir / "short.spool", 0);
    EXPECT_TRUE(short_of_one.take_made(0, pieces[0], source.contract, make(0)));
    EXPECT_TRUE(short_of_one.take_made(2, pieces[2], source.contract, make(2)));
    EXPECT_FALSE(short_of_one.finish());
    // More than wait at once, the first never made.
    const std::vector<runfiles::Piece> small = runfiles::cut_into_pieces((dir / "93042.err").string(), 128);
    ASSERT_GT(small.size(), 20u);
    const auto make_small = [&](std::size_t i) {
        report::MadeStretch stretch;
        runfiles::read_comma_piece(source, small[i], stretch, nullptr);
        return stretch;
    };
    // Stretch 0 is held back, so none of the others can have its turn and some of the threads may
    // block in take_made().
    report::LineSpool abandoned(dir / "93042.err", dir / "abandoned.spool", 0);
    std::vector<std::thread> waiting;
    for (std::size_t i = 1; i < small.size(); ++i)
        waiting.emplace_back([&, i] { abandoned.take_made(i, small[i], source.contract, make_small(i)); });
    // This has to come before the joins, which would otherwise wait for ever for threads that are
    // themselves waiting for stretch 0. A thread that arrives only after the call must return as
    // well.
    abandoned.abandon();
    for (std::thread& t : waiting) t.join();
    EXPECT_FALSE(abandoned.take_made(0, small[0], source.contract, make_small(0)));
    EXPECT_FALSE(abandoned.finish());
}

// Every byte that quoting escapes is escaped wherever it stands, next to
// bytes that are not: values are looked at eight bytes a time.
TEST(ReportJson, QuotedValuesEscapeWhereverTheBytesStand) {
    // The zero byte is built with a length, because a literal "\0" would give an empty string and
    // test nothing.
    const std::string specials[] = {"\"", "\\", "<", "\n", std::string(1, '\0'), "\x1f", "\x01"};
    // Characters that need no escape but lie close to ones that do: "!" and "#" on either side of
    // the quote, "[" and "]" around the backslash, ";" and "=" around the less-than sign, and the
    // blank just above the control characters. A comparison that is off by one shows here.
    const std::string plain[] = {" ", "!", "#", "[", "]", ";", "=", ">", "\x7f", "\xC3\xA9", "a"};
    // Lengths 0, 1, 7, 8 and 9, to have values just below, at and just above one step of eight
    // bytes.
    std::vector<std::string> values = {"", "a", "abcdefg", "abcdefgh", "abcdefghi"};
    // With a one-byte character the value is 18 bytes long, two steps of eight and a rest of two.
    // The character moves through each position, so it also stands at both ends of a step and in
    // the rest.
    for (std::size_t at = 0; at < 18; ++at) {
        for (const std::string& c : specials) values.push_back(std::string(at, 'a') + c + std::string(17 - at, 'b'));
        for (const std::string& c : plain) values.push_back(std::string(at, 'a') + c + std::string(17 - at, 'b'));
    }
    for (const std::string& v : values) {
        for (const bool script : {false, true}) {
            SCOPED_TRACE(nlohmann::json(v).dump() + (script ? " in a script" : ""));
            std::string out;
            report::JsonText(out, script).value(v);
            std::string expected = nlohmann::json(v).dump();
            // Inside a script the less-than sign must be escaped too, which the JSON library does
            // not do, so the expected text is adjusted here. The replacement contains no such
            // sign, so the loop comes to an end.
            for (std::size_t p; script && (p = expected.find('<')) != std::string::npos;) expected.replace(p, 1, "\\u003c");
            EXPECT_EQ(out, expected);
        }
    }
}

TEST(ReportPieces, TakenInOrderAndEndedByTheFirstFailure) {
    // At least two threads even on a machine with a single processor, since with one the pieces
    // would be in order anyway.
    const unsigned threads = std::max(2u, runfiles::piece_threads(64));
    std::vector<std::size_t> taken;
    runfiles::in_order<std::size_t>(
        200, threads, threads, [](std::size_t i) { return i * i; },
        [&](std::size_t i, std::size_t& square) {
            EXPECT_EQ(square, i * i);
            taken.push_back(i);
            return true;
        });
    ASSERT_EQ(taken.size(), 200u);
    for (std::size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i], i);

    taken.clear();
    // The work for piece 50 fails in a worker thread, perhaps long before piece 49 is taken. The
    // exception must wait for its turn and then come out of the call in the caller's thread.
    EXPECT_THROW(runfiles::in_order<std::size_t>(
                     200, threads, threads,
                     [](std::size_t i) {
                         if (i == 50) throw std::runtime_error("piece 50");
                         return i;
                     },
                     [&](std::size_t i, std::size_t&) {
                         taken.push_back(i);
                         return true;
                     }),
                 std::runtime_error);
    EXPECT_EQ(taken.size(), 50u);  // every piece before the failed one, and none after

    taken.clear();
    runfiles::in_order<std::size_t>(
        200, threads, threads, [](std::size_t i) { return i; },
        [&](std::size_t i, std::size_t&) {
            taken.push_back(i);
            // Returning false ends the run after the piece in hand: pieces 0 to 9 are taken, the
            // tenth of them being the one that says stop.
            return i < 9;
        });
    EXPECT_EQ(taken.size(), 10u);

    // Work started and never taken (what was to come before it failed): its threads stop.
    std::atomic<std::size_t> worked{0};
    {
        runfiles::InOrder<std::size_t> unused(200, threads, 4, [&](std::size_t i) {
            ++worked;
            return i;
        });
    }
    // The bound is the limit of 4 given above plus one piece under way in each thread. A value
    // near 200 would mean that the work had run on with nobody taking the results.
    EXPECT_LE(worked.load(), 4u + threads);
}

// Status 2 stands for a command line that is wrong in itself, 3 for a run that cannot be read or
// was not fully checked. The message must name the way out where there is one, such as --code when
// files of both programs are in the directory.
TEST(ReportTool, BadInputsFailWithAMessage) {
    const std::string plain_err = "\n\nRecord   ID               Fld Abbrev   Error  Sev.  Data\n";
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        std::vector<std::string> options;
        int status;
        const char* message;
        // Rows that expect a page set this to true. It goes with status 3 as well: a run that
        // ended early still gets its report.
        bool written = false;
    } cases[] = {
        {"empty dir", {}, {}, 3, "no information file"},
        {"no error file", {{"93042.INF", kMinimalInfo}}, {}, 3, "missing error file"},
        {"plain layout", {{"93042.INF", kMinimalInfo}, {"93042.err", plain_err}}, {}, 3, "-uc"},
        {"empty error file", {{"93042.INF", kMinimalInfo}, {"93042.err", ""}}, {}, 3, "-uc"},
        {"no sections",
         {{"93042.INF", "just text\n"}, {"93042.err", kContractHeader}},
         {},
         3,
         "not an information file"},
        {"binary info",
         {{"93042.INF", std::string("[Main]\n\0\0", 9)}, {"93042.err", kContractHeader}},
         {},
         3,
         "not an information file"},
        {"both programs", {{"93042.INF", kMinimalInfo}, {"93041.INF", kMinimalInfo}}, {}, 3, "--code"},
        {"two batches", {{"00000001.INF", kMinimalInfo}, {"00000002.INF", kMinimalInfo}}, {}, 3, "--batch"},
        {"batch files missing", {{"00000007.INF", kMinimalInfo}}, {"--batch", "7"}, 3, "00000007.ERRORS"},
        {"batch lines without header",
         {{"00000007.INF", kMinimalInfo}, {"00000007.ERRORS", "00000001 x\n"}},
         {},
         3,
         "no column header"},
        {"bad code", {}, {"--code", "12345"}, 2, "--code needs 93042 or 93041: 12345"},
        {"unknown option", {}, {"--fancy"}, 2, "unknown option"},
        {"bad batch number", {}, {"--batch", "x1"}, 2, "--batch"},
        // Runs the tool can read although they are not the usual ones.
        {"batch ended by an internal error", {{"00000003.INF", "[Flags]\nInternalError=IERR_FINPUT\n\n"}}, {}, 3, "", true},
        {"staff run", {{"93041.INF", kMinimalInfo}, {"93041.err", kStaffHeader}}, {}, 0, "", true},
        {"variant error file",
         {{"93042.INF", "[Args]\nArg000=93042\nArg001=-uc\nArg002=-g6\nnArgs=3\n"}, {"93142.err", kContractHeader}},
         {},
         3,
         "",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        fs::create_directory(dir / "run");
        for (const auto& [name, text] : c.files) dir.write("run/" + name, text);
        std::vector<std::string> args = c.options;
        args.push_back("run");
        args.push_back("out.html");
        auto r = run_tool(dir, args);
        EXPECT_EQ(r.status, c.status) << r.err;
        // An empty message is found in any text, so rows with "" check only the status and whether
        // a page was written.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(dir.exists("out.html"), c.written);
    }
}

// Failures that lie outside the run's own content: arguments, the place the report goes to, and an
// output name that would destroy the input.
TEST(ReportTool, CommandLineAndOutputFailures) {
    ScratchDir dir;
    dir.write("file", "");
    EXPECT_EQ(run_tool(dir, {"file", "out.html"}).status, 3);
    EXPECT_EQ(run_tool(dir, {(kFixtures / "comma_run").string()}).status, 2);
    auto unwritable = run_tool(dir, {(kFixtures / "comma_run").string(), "no/such/dir/out.html"});
    EXPECT_EQ(unwritable.status, 3);
    EXPECT_NE(unwritable.err.find("cannot write"), std::string::npos);
    // Writing to /dev/full fails as on a full disk. A shell is used because it can connect that
    // device to standard output, and the tool has to notice the failed write and not end as if the
    // report had been delivered.
    auto full = dir.run(
        "/bin/sh",
        {"sh", "-c", std::string("'") + REPORT_TOOL + "' '" + (kFixtures / "comma_run").string() + "' - > /dev/full"});
    EXPECT_EQ(full.status, 3);
    EXPECT_NE(full.err.find("cannot write the report to standard output"), std::string::npos) << full.err;
    // An output named like one of the run's files would take its place.
    fs::copy(kFixtures / "comma_run", dir / "run");
    // The refusal must come before the output is opened, so the content is compared as well as the
    // status: a message given after the file had been replaced would be too late.
    for (const char* name : {"93042.err", "93042.INF"}) {
        const std::string before = dir.read(std::string("run/") + name);
        auto over = run_tool(dir, {"run", std::string("run/") + name});
        EXPECT_EQ(over.status, 2) << name;
        EXPECT_NE(over.err.find("is one of the run's files"), std::string::npos) << over.err;
        EXPECT_EQ(dir.read(std::string("run/") + name), before);
    }
    auto help = run_tool(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--json"), std::string::npos);
}

// A run's file that cannot be opened or read to its end ends the tool with
// status 3 and the file named, before anything is written.
TEST(ReportTool, UnreadableRunFilesAreNamed) {
    struct Case {
        const char* run;
        const char* file;
        // A link to /proc/self/mem opens normally but fails at its first read, since nothing is
        // mapped at address 0. A FIFO without a writer would block a plain open for reading, so
        // the tool has to recognise it and not hang.
        const char* source;  // planted in the file's place
    } cases[] = {
        {"comma_run", "93042.INF", "/proc/self/mem"},
        {"comma_run", "93042.err", "/proc/self/mem"},
        {"batch_run", "00000042.INF", "/proc/self/mem"},
        {"batch_run", "00000042.ERRORS", "/proc/self/mem"},
        {"batch_run", "00000042.WARNINGS", "/proc/self/mem"},
        {"batch_run", "00000042.SUMMARY", "/proc/self/mem"},
        {"batch_run", "00000042.SUMMARY", "fifo"},
        {"comma_run", "93042.err", "fifo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " from " + c.source);
        ScratchDir dir;
        fs::copy(kFixtures / c.run, dir / "run");
        fs::remove(dir / "run" / c.file);
        if (std::string(c.source) == "fifo")
            ASSERT_EQ(mkfifo((dir / "run" / c.file).c_str(), 0600), 0);
        else
            fs::create_symlink(c.source, dir / "run" / c.file);
        auto r = run_tool(dir, {"run", "out.html"});
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_NE(r.err.find(c.file), std::string::npos) << r.err;
        // The scratch directory may hold nothing but the run, so neither a page nor a temporary
        // file was left by the attempt.
        EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(dir.path()), {}), std::vector<fs::path>{dir / "run"});
    }
}

// Needs read and write faults, which the sanitized build does not inject.
#if defined(FAULTINJECT_LIBRARY) && !defined(SANITIZED_PROGRAMS)
// Each open and each read of each of a run's files failed in turn: the tool
// gives the report of the fault-free run, or status 3 naming the file. It
// never reads a file that failed as an empty one.
TEST(ReportTool, EveryFailedOpenOrReadOfARunFileIsNamed) {
    struct Case {
        const char* run;
        std::vector<const char*> files;
    } cases[] = {
        {"comma_run", {"93042.INF", "93042.err"}},
        {"batch_run", {"00000042.INF", "00000042.ERRORS", "00000042.WARNINGS", "00000042.SUMMARY"}},
    };
    for (const Case& c : cases) {
        const std::string dir = (kFixtures / c.run).string();
        ScratchDir cwd;
        // A fixed time, so that the documents of two runs compare.
        const std::string epoch = "SOURCE_DATE_EPOCH=1700000000";
        // The reference for the comparisons below: status and document of a run without faults.
        // Without it there would be nothing to hold the others against, hence the ASSERT.
        const auto clean = testsupport::run_program(cwd.path(), REPORT_TOOL, {"validator-report", "--json", dir, "-"},
                                                    "", {epoch});
        ASSERT_EQ(clean.status, 1) << clean.err;
        for (const char* file : c.files) {
            for (const char* call : {"open", "read"}) {
                // Not each file is opened or read three times. Where the nth call does not happen
                // no fault occurs, and the branch that expects the fault-free document applies.
                for (int nth = 1; nth <= 3; ++nth) {
                    SCOPED_TRACE(std::string(file) + " " + call + " " + std::to_string(nth));
                    auto r = testsupport::run_program(
                        cwd.path(), REPORT_TOOL, {"validator-report", "--json", dir, "-"}, "",
                        {epoch, std::string("LD_PRELOAD=") + FAULTINJECT_LIBRARY, std::string("FAULT_CALL=") + call,
                         "FAULT_NTH=" + std::to_string(nth), std::string("FAULT_PATH=") + file});
                    if (r.status == 3) {
                        EXPECT_NE(r.err.find(file), std::string::npos) << r.err;
                        // Standard output cannot be taken back. A fault met before the lines must
                        // leave it empty; one met later, while the lines are being written, may
                        // leave a document that breaks off, and status 3 tells the caller not to
                        // use it.
                        EXPECT_TRUE(r.out.empty() || r.out.find("\"lines\"") != std::string::npos);
                    } else {
                        EXPECT_EQ(r.status, clean.status) << r.err;
                        EXPECT_EQ(r.out, clean.out);
                    }
                }
            }
        }
    }
}

// Every call of each family failed in turn, as tools/faultinject counts
// them: the tool gives the fault-free report, or status 3 with a message and
// nothing written; never an abort, a torn file or a left temporary.
TEST(ReportTool, FaultSweepEndsHonestly) {
    const std::vector<std::string> env = {"SOURCE_DATE_EPOCH=1700000000",
                                          std::string("LD_PRELOAD=") + FAULTINJECT_LIBRARY,
                                          "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
    // Each job is used by one thread only, which collects its figures in rows, so no lock is
    // needed.
    struct Job {
        const char* run;
        const char* format;
        std::string rows;  // the figures, printed once all are done
    };
    std::vector<Job> jobs;
    for (const char* run : {"comma_run", "batch_run"})
        for (const char* format : {"--html", "--json"}) jobs.push_back({run, format, ""});
    auto sweep = [&](Job& job) {
        const std::string dir = (kFixtures / job.run).string();
        std::vector<std::string> args = {"validator-report", dir, "out"};
        if (std::string(job.format) == "--json") args.insert(args.begin() + 1, job.format);
        ScratchDir cwd;
        // Puts the settings of one call in front of those shared by all of them, so that the fault
        // library is loaded each time and only the chosen fault changes.
        auto with = [&](std::vector<std::string> more) {
            more.insert(more.end(), env.begin(), env.end());
            return testsupport::run_program(cwd.path(), REPORT_TOOL, args, "", more);
        };
        // This run fails nothing and only logs how many calls of each family there are. The counts
        // give the range for nth below, and its page is the one to compare with.
        const auto clean = with({"FAULT_LOG=" + (cwd / "log").string()});
        const std::string page = cwd.read("out"), log = cwd.read("log");
        // Both are removed, or the first round would find the old page and take it for its own,
        // and the log for a temporary file left behind.
        fs::remove(cwd / "out");
        fs::remove(cwd / "log");
        if (clean.status != 1) {
            ADD_FAILURE() << job.run << " " << job.format << ": fault-free status " << clean.status << clean.err;
            return;
        }
        for (const char* family : {"open", "read", "write", "fsync", "rename", "close", "malloc"}) {
            const std::string label = std::string(family) + "=";
            const std::size_t at = log.find(label);
            const unsigned long points =
                at == std::string::npos ? 0 : std::strtoul(log.c_str() + at + label.size(), nullptr, 10);
            // A count of 0 would let the loop below pass without testing anything, for example if
            // the library had not been loaded.
            EXPECT_NE(points, 0u) << family << ": " << log;
            unsigned long same = 0, failed = 0, broken = 0;
            for (unsigned long nth = 1; nth <= points; ++nth) {
                auto r = with({std::string("FAULT_CALL=") + family, "FAULT_NTH=" + std::to_string(nth)});
                const bool written = cwd.exists("out");
                // A fault may go unnoticed in the result only if the page is complete to the last
                // byte with the usual status. Otherwise the tool must end with 3, its own message
                // and no page.
                if (r.status == clean.status && written && cwd.read("out") == page) {
                    ++same;
                } else if (r.status == 3 && !written && r.err.rfind("validator-report: ", 0) == 0) {
                    ++failed;
                } else {
                    ++broken;
                    ADD_FAILURE() << job.run << " " << job.format << " " << family << " " << nth << ": status "
                                  << r.status << ": " << r.err;
                }
                fs::remove(cwd / "out");
                // With the page removed the directory has to be empty, so anything still there is
                // a temporary file. It is deleted so that it is not reported again in the next
                // round.
                for (const auto& e : fs::directory_iterator(cwd.path())) {
                    ADD_FAILURE() << family << " " << nth << " left " << e.path();
                    fs::remove(e.path());
                }
            }
            char row[128];
            std::snprintf(row, sizeof row, "%-10s %-7s %-7s %7lu %7lu %7lu %7lu\n", job.run, job.format, family,
                          points, same, failed, broken);
            job.rows += row;
        }
    };
    std::vector<std::thread> threads;
    // Threads hold references to the elements, so jobs must not grow from here on: a reallocation
    // would leave them pointing at freed memory.
    for (Job& job : jobs) threads.emplace_back(sweep, std::ref(job));
    for (auto& t : threads) t.join();
    std::printf("%-10s %-7s %-7s %7s %7s %7s %7s\n", "run", "format", "fault", "points", "same", "failed", "broken");
    for (const Job& job : jobs) std::fputs(job.rows.c_str(), stdout);
}
#endif

// The page of a target as the tool leaves it: the file a link points at, a
// FIFO read while it is written; the old file or a planted link stay as they were.
TEST(ReportTool, OutputsAreReplacedWholeOrWrittenThrough) {
    const std::string run = (kFixtures / "comma_run").string();
    struct Case {
        const char* name;
        std::function<void(const ScratchDir&)> make;
        std::function<void(const ScratchDir&, const std::string& page)> check;
    } cases[] = {
        {"a link planted at the temporary name",
         [](const ScratchDir& d) {
             d.write("outside", "keep me");
             // If the tool opened the temporary name as it stands, it would write through the link
             // and overwrite the file outside.
             fs::create_symlink(d / "outside", d / "out.html.partial");
         },
         [](const ScratchDir& d, const std::string& page) {
             EXPECT_EQ(d.read("outside"), "keep me");
             EXPECT_EQ(d.read("out.html"), page);
         }},
        {"a symlinked target",
         [](const ScratchDir& d) {
             fs::create_directory(d / "real");
             d.write("real/page.html", "old");
             // The link is relative and leads from the scratch directory into real/. The page must
             // arrive there while the link remains; renaming a temporary file over the link itself
             // would turn it into a regular file.
             fs::create_symlink("real/page.html", d / "out.html");
         },
         [](const ScratchDir& d, const std::string& page) {
             EXPECT_TRUE(fs::is_symlink(d / "out.html"));
             EXPECT_EQ(d.read("real/page.html"), page);
         }},
        {"an old page",
         [](const ScratchDir& d) { d.write("out.html", "old"); },
         [](const ScratchDir& d, const std::string& page) { EXPECT_EQ(d.read("out.html"), page); }},
    };
    ScratchDir solo;
    const std::string epoch = "SOURCE_DATE_EPOCH=1700000000";
    auto write_page = [&](const ScratchDir& d) {
        return testsupport::run_program(d.path(), REPORT_TOOL, {"validator-report", run, "out.html"}, "", {epoch});
    };
    // A page written into an empty directory is the reference. The fixed time makes the later
    // pages identical to it byte for byte.
    ASSERT_EQ(write_page(solo).status, 1);
    const std::string page = solo.read("out.html");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        c.make(dir);
        auto r = write_page(dir);
        EXPECT_EQ(r.status, 1) << r.err;
        c.check(dir, page);
    }

    // A FIFO is written into, not replaced by a regular file.
    ScratchDir dir;
    ASSERT_EQ(mkfifo((dir / "out.html").c_str(), 0600), 0);
    // A writer of our own holds the FIFO open, so that the reader ends even
    // if the tool never writes into it.
    const int in = open((dir / "out.html").c_str(), O_RDONLY | O_NONBLOCK);
    // Opening a FIFO waits for the other side. The reading end was opened without blocking and
    // therefore exists by now, so this open for writing returns at once.
    const int keep = open((dir / "out.html").c_str(), O_WRONLY);
    ASSERT_GE(in, 0);
    ASSERT_GE(keep, 0);
    // Takes the non-blocking mode off again. With it, a read from the empty FIFO would fail at
    // once and the loop would take that for the end.
    fcntl(in, F_SETFL, 0);
    std::string read_back;
    // The reader has to run beside the tool: a FIFO holds only a limited amount, and with a longer
    // page the tool would block in its write while the test waits for it to finish.
    std::thread reader([&] {
        char buf[1 << 16];
        for (ssize_t n; (n = read(in, buf, sizeof buf)) > 0;) read_back.append(buf, static_cast<std::size_t>(n));
    });
    auto r = write_page(dir);
    // The order matters: the reader sees the end only when the last writing end is closed, so
    // joining before this would never return.
    close(keep);
    reader.join();
    close(in);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(read_back, page);
    struct stat st;
    // lstat looks at the name itself, so a regular file or a link put in the FIFO's place would
    // show.
    ASSERT_EQ(lstat((dir / "out.html").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Runs writing the same page at once never tear it.
TEST(ReportTool, ConcurrentRunsGiveAWholePage) {
    // A long error file keeps each writer busy for a while, so that the four runs overlap.
    ScratchDir dir;
    std::string err = kContractHeader;
    for (int i = 1; i <= 20000; ++i) {
        char buf[128];
        std::snprintf(buf, sizeof buf, "%08d,\"S%d\",C,009,CONFTE,031560,0099,\"<1.5>\",\"T\"\n", i, i);
        err += buf;
    }
    fs::create_directory(dir / "run");
    dir.write("run/93042.err", err);
    dir.write("run/93042.INF", info_file("NumberOfRecords=20000\nNumberOfErrors=20000\nNumberOfWarnings=0",
                                         "Arg001=d.csv\nArg002=-e0\nnArgs=3"));
    const std::vector<std::string> env = {"SOURCE_DATE_EPOCH=1700000000"};
    auto write_page = [&] {
        return testsupport::run_program(dir.path(), REPORT_TOOL, {"validator-report", "run", "out.html"}, "", env);
    };
    ASSERT_EQ(write_page().status, 1);
    const std::string page = dir.read("out.html");
    for (int round = 0; round < 3; ++round) {
        std::vector<std::thread> writers;
        // The size is fixed before the threads start and each writes its own element. The start
        // value of -2 makes a run that never reported its status fail the check for 1.
        std::vector<int> status(4, -2);
        for (std::size_t i = 0; i < status.size(); ++i)
            writers.emplace_back([&, i] { status[i] = write_page().status; });
        for (auto& t : writers) t.join();
        for (int s : status) EXPECT_EQ(s, 1);
        EXPECT_TRUE(dir.read("out.html") == page) << "round " << round;
    }
    // Just the run directory and the page may remain, so the writers left no temporary files
    // behind.
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(dir.path()), {}).size(), 2u);
}

#ifdef VALIDATE_RETURN
// A folder kept by validate-return is reported with the figures, the exit
// status, the command and the named problems that validate-return gave,
// not the program's own count of a row of titles or the temporary copy.
TEST(ReportTool, AKeptFolderSaysWhatTheFrontEndSaid) {
    std::ifstream in(std::string(VALIDATOR_DATA_DIR) + "/contract-sample.csv", std::ios::binary);
    std::vector<std::string> sample;
    // getline drops the line feed, so it is put back; a carriage return in front of it stays, as
    // the file is read in binary mode.
    for (std::string l; std::getline(in, l);) sample.push_back(l + "\n");
    ASSERT_GE(sample.size(), 33u);
    // Takes a range of lines numbered from 1, both ends included, so lines(1, 33) needs the 33
    // lines asserted above.
    auto lines = [&](std::size_t from, std::size_t to) {
        std::string text;
        for (std::size_t i = from; i <= to; ++i) text += sample[i - 1];
        return text;
    };
    struct Case {
        const char* file;
        std::string bytes;
        const char* problem;  // in the verdict box, or nullptr
    } cases[] = {
        {"titled.csv", "RECID,INSTID,CAMPID,STAFFID\n" + lines(1, 33), "column titles"},
        {"bom.csv", "\xEF\xBB\xBF" + lines(1, 5), "byte-order mark"},
        {"warning.csv", lines(33, 33), nullptr},
        {"clean.csv", lines(1, 5), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ScratchDir dir;
        dir.write(c.file, c.bytes);
        auto front = dir.run(VALIDATE_RETURN, {"validate-return", "--format", "json", "--keep", "kept", c.file});
        // Only 0 and 1 mean that the file was checked to its end, so with any other status there
        // would be no figures to compare.
        ASSERT_LE(front.status, 1) << front.err;
        const auto said = nlohmann::json::parse(front.out)["files"][0];
        const std::string kept = "kept/" + std::string(c.file);
        auto r = run_tool(dir, {"--json", kept, "-"});
        EXPECT_EQ(r.status, front.status) << r.err;
        const auto j = nlohmann::json::parse(r.out);
        EXPECT_EQ(j["run"]["records"], said["records"]);
        EXPECT_EQ(j["run"]["errors"], said["errors"]);
        EXPECT_EQ(j["run"]["warnings"], said["warnings"]);
        // The front end may have checked a copy, but the report has to name the file the user
        // gave.
        EXPECT_EQ(j["data_file"]["path"], (dir / c.file).string());
        EXPECT_EQ(j["data_file"]["found"], true);
        EXPECT_EQ(j["front_end"]["problems"].size(), said["problems"].size());

        auto page = run_tool(dir, {kept, "-"});
        EXPECT_NE(page.out.find("<code>validate-return --format json --keep kept " + std::string(c.file) + "</code>"),
                  std::string::npos);
        const std::size_t box = page.out.find("id=\"verdict-box\""), end = page.out.find("</div>", box);
        ASSERT_NE(box, std::string::npos);
        const std::string verdict = page.out.substr(box, end - box);
        // In titled.csv and bom.csv something stands before the first record. The front end names
        // that as a problem, and the report must show it in the verdict box itself and not merely
        // somewhere on the page.
        if (c.problem) {
            EXPECT_NE(verdict.find(c.problem), std::string::npos) << verdict;
        }
        // A rule is named in the box exactly when the front end counted an error or a warning, so
        // a clean file must not show one.
        EXPECT_EQ(verdict.find("class=\"rule\"") != std::string::npos, said["errors"] != 0 || said["warnings"] != 0)
            << verdict;
    }
}
#endif

TEST(ReportTool, VersionAndHelp) {
    ScratchDir dir;
    auto version = run_tool(dir, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("validator-report ", 0), 0u) << version.out;
    auto help = run_tool(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--version"), std::string::npos);
}

}  // namespace

#else
// Stands in when the tool is not built, so that the test run shows a skipped test with its reason
// instead of having no sign of the report tests.
TEST(ReportTool, NotBuilt) {
    GTEST_SKIP() << "validator-report is not part of this build";
}
#endif
