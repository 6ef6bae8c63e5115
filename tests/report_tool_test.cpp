// The report tool: reading run outputs, escaping, and its command line.
#include <gtest/gtest.h>

#ifdef REPORT_TOOL

#include <string>
#include <vector>

#include "info_reader.hpp"
#include "line_parsers.hpp"
#include "run_loader.hpp"
#include "test_support.hpp"
#include "text_escape.hpp"

namespace {

using testsupport::ScratchDir;
namespace fs = std::filesystem;

const fs::path kFixtures = REPORT_FIXTURES;

const std::string kContractHeader = "Record,ID,Contract ID,Fld,Abbrev,Error,Sev.,Data,English Text of Rule\n";
const std::string kStaffHeader = "Record,ID,Fld,Abbrev,Error,Sev.,Data,English Text of Rule\n";
const std::string kMinimalInfo = "[Main]\nRulesVersion=1.3\nNumberOfRecords=1\n\n";

testsupport::RunResult run_tool(const ScratchDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), "validator-report");
    return dir.run(REPORT_TOOL, args);
}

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
        report::RunReport r = report::load_run(kFixtures / c.dir, {});
        EXPECT_EQ(r.mode, c.mode);
        EXPECT_EQ(r.record_code, "93042");
        EXPECT_EQ(r.lines.size(), c.lines);
        EXPECT_EQ(r.error_lines(), c.error_lines);
        EXPECT_EQ(r.structure_errors.size(), c.structure_errors);
        ASSERT_FALSE(r.rules.empty());
        EXPECT_EQ(r.rules[0].rule, c.top_rule);
        EXPECT_EQ(r.rules[0].count, c.top_count);
        EXPECT_EQ(r.fields.size(), c.fields);
        EXPECT_TRUE(r.complete());
    }
}

TEST(ReportLoad, BatchRulesComeFromTheSummary) {
    report::RunReport r = report::load_run(kFixtures / "batch_run", {});
    ASSERT_TRUE(r.batch_number.has_value());
    EXPECT_EQ(*r.batch_number, 42u);
    EXPECT_EQ(r.info_value("main", "exitcode").value_or("?"), "0");
    // Long texts, the summary's labels, and the equal counts in rule order.
    std::vector<unsigned long> order;
    for (const auto& h : r.rules) order.push_back(h.rule);
    EXPECT_EQ(order, (std::vector<unsigned long>{31560, 31546, 31561, 31624, 33613}));
    EXPECT_EQ(r.rules[3].text, "SALREF is expected & was not given.");
    EXPECT_TRUE(r.rules[3].warning);
    EXPECT_FALSE(r.rules[0].warning);
    EXPECT_EQ(r.fields[1].name, "CONFTE");
    EXPECT_EQ(r.fields[1].count, 3u);
    EXPECT_EQ(r.lines[3].contract_id.value_or("?"), "C 3");
    EXPECT_EQ(r.lines[3].data, "a <b> & c");
}

TEST(ReportLoad, StructureErrorsOfTheCommaFileKeepLineAndWholeMessage) {
    ScratchDir dir;
    dir.write("93041.INF", "[Flags]\nDataStructureError= Illegal character (x) in Data File, Line 2 at position 3. \n");
    dir.write("93041.err", kStaffHeader +
                               "\ndata.csv         Line 00000002: Data Structure Error \n"
                               "Illegal character (x) in Data File, Line 2 at position 3.\n"
                               "Processing terminated due to illegal character.\n\n");
    report::RunReport r = report::load_run(dir.path(), {});
    EXPECT_FALSE(r.complete());
    ASSERT_EQ(r.structure_errors.size(), 1u);
    EXPECT_EQ(r.structure_errors[0].line, 2u);
    EXPECT_EQ(r.structure_errors[0].message,
              "Illegal character (x) in Data File, Line 2 at position 3.\n"
              "Processing terminated due to illegal character.");
    EXPECT_TRUE(r.notes.empty());
}

TEST(ReportLoad, CountsThatDisagreeWithTheInformationFileAreNoted) {
    ScratchDir dir;
    dir.write("93042.INF", "[Main]\nNumberOfRecords=2\nNumberOfErrors=3\nNumberOfWarnings=0\n");
    dir.write("93042.err", kContractHeader + "00000001,\"S\",C,002,INSTID,031546,0099,\"<1>\",\"T\"\n");
    report::RunReport r = report::load_run(dir.path(), {});
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_EQ(r.notes[0], "NumberOfErrors is 3 but 1 error line(s) were read");
}

TEST(ReportParse, CommaLines) {
    struct Case {
        const char* line;
        bool contract;
        bool ok;
        const char* staff = "";
        const char* contid = nullptr;
        unsigned long rule = 0;
        const char* data = "";
        const char* text = "";
    } cases[] = {
        {"00000003,\"S1\",C9,009,CONFTE,031560,0099,\"<1.5>\",\"Must be 0 to 1, inclusive\"", true, true,
         "S1", "C9", 31560, "1.5", "Must be 0 to 1, inclusive"},
        {"00000003,\"S1\",009,CONFTE,031560,0099,\"<1.5>\",\"T\"", false, true, "S1", nullptr, 31560, "1.5", "T"},
        // Unescaped quotes and commas in the record's own values.
        {"00000004,\"S\",\"1\",C,2,009,CONFTE,031560,0099,\"<a>\",\"b,009,X,000001,0099,\"<\">\",\"T\"", true, true,
         "S", "\"1\",C,2", 31560, "a>\",\"b,009,X,000001,0099,\"<\"", "T"},
        {"00000005,\"S\",C,009,CONFTE,031560,0099,\"<>\",\"\"", true, true, "S", "C", 31560, "", ""},
        {"Record,ID,Contract ID,Fld,Abbrev,Error,Sev.,Data,English Text of Rule", true, false},
        {"0000005,\"S\",C,009,CONFTE,031560,0099,\"<x>\",\"T\"", true, false},
        {"00000005,\"S\",C,009,CONFTE,031560,0099,\"<x>\",\"T", true, false},
        {"00000005,\"S\",009,CONFTE,031560,0099,\"<x>\",\"T\"", true, false},  // no contract column
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto parsed = report::parse_comma_line(c.line, c.contract);
        ASSERT_EQ(parsed.has_value(), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(parsed->staff_id, c.staff);
        EXPECT_EQ(parsed->contract_id.has_value(), c.contid != nullptr);
        if (c.contid) { EXPECT_EQ(*parsed->contract_id, c.contid); }
        EXPECT_EQ(parsed->field, 9u);
        EXPECT_EQ(parsed->field_name, "CONFTE");
        EXPECT_EQ(parsed->rule, c.rule);
        EXPECT_EQ(parsed->severity, 99u);
        EXPECT_EQ(parsed->data, c.data);
        EXPECT_EQ(parsed->text, c.text);
    }
}

TEST(ReportParse, PlainAndSummaryLines) {
    const std::string fill = "        " + std::string(4, ' ') + "        " + std::string(4, ' ');
    // Staff program, with a short text (-x) in front of the data.
    auto staff = report::parse_plain_line(
        "00000012 ABC              005 BIRTHDTE 033563 0099 Birth date out of range  <19000101>" + fill, false);
    ASSERT_TRUE(staff);
    EXPECT_EQ(staff->line, 12u);
    EXPECT_EQ(staff->staff_id, "ABC");
    EXPECT_FALSE(staff->contract_id);
    EXPECT_EQ(staff->field_name, "BIRTHDTE");
    EXPECT_EQ(staff->text, "Birth date out of range ");
    EXPECT_EQ(staff->data, "19000101");
    // The contract layout read as the staff one (and the tail cut) fails.
    EXPECT_FALSE(report::parse_plain_line(
        "00000001 S                C1                   002 INSTID   031546 0099  <9999>" + fill, false));
    EXPECT_FALSE(report::parse_plain_line("00000001 S                002 INSTID   031546 0099  <9999>", false));

    auto rule = report::parse_summary_rule("Rule 0042 (Warning) : Count of Records = 7");
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->rule, 42u);
    EXPECT_TRUE(rule->warning);
    EXPECT_EQ(rule->count, 7u);
    EXPECT_FALSE(report::parse_summary_rule("Rule 31546 (Error) : Count of Records = 1"));
    auto field = report::parse_summary_field("Field : 009 CONFTE");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->field, 9u);
    EXPECT_EQ(field->name, "CONFTE");
    EXPECT_EQ(report::message_line_number("Zero length line(ln= 00000007) in Data File."), 7u);
    EXPECT_EQ(report::message_line_number("Illegal character (\") in Data File"), 0u);
}

TEST(ReportInfo, LookupFollowsTheProgramsRules) {
    report::InfoFile f = report::InfoFile::parse(
        "stray=1\r\n[Main] trailing\r\nA=1\r\nno equals sign\r\n[Time]\nB=2\n[main]\nC = 3\nC = 4\nFax=123");
    EXPECT_FALSE(f.get("Main", "stray"));
    EXPECT_FALSE(f.get("Main", "A"));  // hidden by the later [main]
    EXPECT_EQ(f.get("MAIN", "c ").value_or("?"), " 4");
    EXPECT_EQ(f.get("time", "b").value_or("?"), "2");
    EXPECT_EQ(f.get("main", "Fax").value_or("?"), "123");
}

TEST(ReportEscape, HtmlAndJson) {
    EXPECT_EQ(report::html_escape("<a href='x'>&\"</a>"), "&lt;a href=&#39;x&#39;&gt;&amp;&quot;&lt;/a&gt;");
    EXPECT_EQ(report::html_escape("caf\xC3\xA9"), "caf\xC3\xA9");    // valid UTF-8 stays
    EXPECT_EQ(report::html_escape("caf\xE9"), "caf\xC3\xA9");        // a lone byte reads as Latin-1
    EXPECT_EQ(report::html_escape(std::string("a\0b\x1b", 4)), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
    EXPECT_EQ(report::json_string("q\"b\\n\nt\t\x01"), "\"q\\\"b\\\\n\\nt\\t\\u0001\"");
    EXPECT_EQ(report::json_string("\xE9\xC3"), "\"\xC3\xA9\xC3\x83\"");
}

TEST(ReportTool, HtmlKeepsFileTextAsText) {
    ScratchDir dir;
    auto r = run_tool(dir, {(kFixtures / "comma_run").string(), "out.html"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string html = dir.read("out.html");
    EXPECT_EQ(html.find("<script>alert"), std::string::npos);
    EXPECT_NE(html.find("x&quot;,&quot;y&lt;script&gt;alert(1)&lt;/script&gt;&amp;amp;"), std::string::npos);
    EXPECT_NE(html.find("12345&lt;b&gt;&amp;0033"), std::string::npos);
    // Offline: nothing is fetched from anywhere.
    EXPECT_EQ(html.find("src="), std::string::npos);
    EXPECT_EQ(html.find("href="), std::string::npos);
    EXPECT_EQ(html.find("@import"), std::string::npos);
    EXPECT_NE(html.find("<svg id=\"chart\""), std::string::npos);
}

TEST(ReportTool, JsonHasTheDocumentedShape) {
    ScratchDir dir;
    auto r = run_tool(dir, {"--json", (kFixtures / "batch_run").string(), "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::size_t at = 0;
    for (const char* key : {"\"format\": \"validator-report\"", "\"version\": 1", "\"mode\": \"batch\"",
                            "\"record_code\": \"93042\"", "\"batch_number\": 42", "\"files\":", "\"run\":",
                            "\"complete\": true", "\"records\": 3", "\"errors\": 4", "\"warnings\": 2",
                            "\"checksum\": \"101\"", "\"engine_version\": null", "\"rules_version\": \"1.3\"",
                            "\"date_written\":", "\"exit_code\": 0", "\"seconds_elapsed\": 1",
                            "\"records_per_second\": 3", "\"command_line\": [\"./93042\", \"C2008_042.csv\"",
                            "\"data_structure_error\": null", "\"internal_error\": null",
                            "\"totals\": {\"lines\": 6, \"error_lines\": 4, \"warning_lines\": 2, \"structure_errors\": 0}",
                            "\"rules\": [", "{\"rule\": 31560, \"field\": 9, \"field_name\": \"CONFTE\", "
                                            "\"severity\": \"error\", \"count\": 2, \"text\":",
                            "\"fields\": [", "{\"field\": 2, \"name\": \"INSTID\", \"count\": 1}", "\"lines\": [",
                            "{\"line\": 1, \"staff_id\": \"1234500000017\", \"contract_id\": \"C001\", \"field\": 2",
                            "\"structure_errors\": []", "\"notes\": []"}) {
        std::size_t found = r.out.find(key, at);
        ASSERT_NE(found, std::string::npos) << key;
        at = found;
    }
}

TEST(ReportTool, BadInputsFailWithAMessage) {
    const std::string plain_err = "\n\nRecord   ID               Fld Abbrev   Error  Sev.  Data\n";
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        std::vector<std::string> options;
        int status;
        const char* message;
    } cases[] = {
        {"empty dir", {}, {}, 1, "no information file"},
        {"no error file", {{"93042.INF", kMinimalInfo}}, {}, 1, "missing error file"},
        {"plain layout", {{"93042.INF", kMinimalInfo}, {"93042.err", plain_err}}, {}, 1, "-uc"},
        {"empty error file", {{"93042.INF", kMinimalInfo}, {"93042.err", ""}}, {}, 1, "-uc"},
        {"no sections", {{"93042.INF", "just text\n"}, {"93042.err", kContractHeader}}, {}, 1,
         "not an information file"},
        {"binary info", {{"93042.INF", std::string("[Main]\n\0\0", 9)}, {"93042.err", kContractHeader}}, {}, 1,
         "not an information file"},
        {"both programs", {{"93042.INF", kMinimalInfo}, {"93041.INF", kMinimalInfo}}, {}, 1, "--code"},
        {"two batches", {{"00000001.INF", kMinimalInfo}, {"00000002.INF", kMinimalInfo}}, {}, 1, "--batch"},
        {"batch files missing", {{"00000007.INF", kMinimalInfo}}, {"--batch", "7"}, 1, "00000007.ERRORS"},
        {"batch lines without header", {{"00000007.INF", kMinimalInfo}, {"00000007.ERRORS", "00000001 x\n"}},
         {}, 1, "no column header"},
        {"bad code", {}, {"--code", "12345"}, 1, "unknown record code"},
        {"unknown option", {}, {"--fancy"}, 2, "unknown option"},
        {"bad batch number", {}, {"--batch", "x1"}, 2, "--batch"},
        // Runs the tool can read although they are not the usual ones.
        {"batch ended by an internal error", {{"00000003.INF", "[Flags]\nInternalError=IERR_FINPUT\n\n"}}, {}, 0, ""},
        {"staff run", {{"93041.INF", kMinimalInfo}, {"93041.err", kStaffHeader}}, {}, 0, ""},
        {"variant error file", {{"93042.INF", "[Args]\nArg000=93042\nArg001=-uc\nArg002=-g6\nnArgs=3\n"},
                                {"93142.err", kContractHeader}}, {}, 0, ""},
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
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(dir.exists("out.html"), c.status == 0);
    }
}

TEST(ReportTool, CommandLineAndOutputFailures) {
    ScratchDir dir;
    dir.write("file", "");
    EXPECT_EQ(run_tool(dir, {"file", "out.html"}).status, 1);
    EXPECT_EQ(run_tool(dir, {(kFixtures / "comma_run").string()}).status, 2);
    auto unwritable = run_tool(dir, {(kFixtures / "comma_run").string(), "no/such/dir/out.html"});
    EXPECT_EQ(unwritable.status, 3);
    EXPECT_NE(unwritable.err.find("cannot write"), std::string::npos);
    auto help = run_tool(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("\"structure_errors\""), std::string::npos);
}

}  // namespace

#else
TEST(ReportTool, NotBuilt) { GTEST_SKIP() << "validator-report is not part of this build"; }
#endif
