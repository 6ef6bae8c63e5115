// The report headers of every layout, for both programs, and the batch rule
// summary, run in-process.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "contract_record.hpp"
#include "run_state.hpp"

using engine::state;

namespace {

std::string contents(FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    return s;
}

std::string sp(size_t n) { return std::string(n, ' '); }

const engine::FLD kStaffFields[] = {
    {1, "RECID", 1, 5, 0, 1, nullptr, engine::default_condition, 0, 0, nullptr, 0},
    {2, "INSTID", 1, 4, 5, 1, nullptr, engine::default_condition, 0, 0, nullptr, 0},
    {3, "STAFFID", 1, 13, 9, 1, nullptr, engine::default_condition, 0, 0, nullptr, 0},
};
const engine::RULE kStaffRules[] = {{2, 33000, 99, 0}};
const engine::RecordDef kStaffDef = {
    "93041", 41, kStaffFields, 3, 2, kStaffRules, 1, "93041va.csv", "93041.err",
    "93041.bin", "93041rl.csv", "1.4", "2008-08-11 09:49:33"};

class Report : public ::testing::Test {
protected:
    void SetUp() override { start(contract::record()); }
    void TearDown() override { close_streams(); }

    void start(const engine::RecordDef& def) {
        close_streams();
        engine::begin_run(def);
        for (FILE** f : {&out_, &summary_, &errors_, &warnings_, &long_}) *f = std::tmpfile();
        state().error_out = out_;
        state().summary = summary_;
        state().errors = errors_;
        state().warnings = warnings_;
        std::fputs("Rule,Field,FieldName,Severity,Text\n"
                   "31546,2,INSTID,Error,\"Institution not known\"\n"
                   "31560,9,CONFTE,Error,\"FTE out of range\"\n"
                   "33613,16,SPOINT,Warning,\"Spine point unusual\"\n",
                   long_);
        state().long_texts = long_;
    }

    void close_streams() {
        for (FILE** f : {&out_, &summary_, &errors_, &warnings_, &long_})
            if (*f) std::fclose(*f), *f = nullptr;
        auto& s = state();
        s.error_out = s.summary = s.errors = s.warnings = s.long_texts = nullptr;
    }

    engine::RULE& rule_row(uint32_t rule) {
        for (auto& r : state().rules)
            if (r.rule == rule) return r;
        throw std::runtime_error("no such rule");
    }
    void hit(uint32_t rule, uint32_t hits, uint32_t severity) {
        rule_row(rule).hits = hits;
        rule_row(rule).severity = severity;
    }

    FILE* out_ = nullptr;
    FILE* summary_ = nullptr;
    FILE* errors_ = nullptr;
    FILE* warnings_ = nullptr;
    FILE* long_ = nullptr;
};

struct HeaderCase {
    const char* name;
    bool staff;
    std::function<void(engine::RunSettings&)> setup;
    std::string expected;
};

TEST_F(Report, HeaderOfEveryLayout) {
    const std::string lead = "Record   ID" + sp(15);
    const std::string contid = "Contract ID" + sp(10);
    const std::string plain = "\n\n" + lead + "Fld Abbrev   Error  Sev.";
    const std::string fixed_tail = "Fld Abbrev   Error  Sev. Data" + sp(37) + "English Text of Rule" +
                                   sp(480) + "\n";
    const std::vector<HeaderCase> cases = {
        {"plain", false, [](auto&) {}, plain + "  Data\n"},
        {"plain, staff", true, [](auto&) {}, plain + "  Data\n"},
        {"verbose changes nothing", false, [](auto& s) { s.verbose = 1; }, plain + "  Data\n"},
        {"-ut is plain", false, [](auto& s) { s.output_format = 2; }, plain + "  Data\n"},
        {"explain", false, [](auto& s) { s.explain = 1; }, plain + " Error Text" + sp(24) + "Data\n"},
        {"database", false, [](auto& s) { s.database_format = 1; }, plain + sp(97) + "Data\n"},
        {"explain and database", true, [](auto& s) { s.explain = s.database_format = 1; },
         plain + " Error Text" + sp(119) + "Data\n"},
        {"raw", false, [](auto& s) { s.raw_output = s.explain = 1; }, ""},
        {"fixed, contract", false, [](auto& s) { s.output_format = 3; }, lead + contid + fixed_tail},
        {"fixed, staff", true, [](auto& s) { s.output_format = 3; }, lead + fixed_tail},
        {"comma, contract", false, [](auto& s) { s.output_format = 1; },
         "Record,ID,Contract ID,Fld,Abbrev,Error,Sev.,Data,English Text of Rule\n"},
        {"comma, staff", true, [](auto& s) { s.output_format = 1; },
         "Record,ID,Fld,Abbrev,Error,Sev.,Data,English Text of Rule\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.staff ? kStaffDef : contract::record());
        c.setup(state().settings);
        engine::write_report_headers();
        EXPECT_EQ(contents(out_), c.expected);
        EXPECT_EQ(contents(errors_), "");
    }
}

TEST_F(Report, BatchHeaderGoesToErrorsAndWarningsFiles) {
    const std::string tail = "Fld Abbrev   Rule   Sev. Error Text" + sp(23) + "Data\n";
    const struct {
        bool staff;
        std::string expected;
    } cases[] = {
        {false, "\n\nRecord   ID" + sp(15) + "Contract ID" + sp(10) + tail},
        {true, "\n\nRecord   ID" + sp(15) + tail},
    };
    for (const auto& c : cases) {
        start(c.staff ? kStaffDef : contract::record());
        auto& s = state().settings;
        s.batch_mode = s.raw_output = s.explain = 1;
        s.output_format = 3;
        engine::write_report_headers();
        EXPECT_EQ(contents(errors_), c.expected) << c.staff;
        EXPECT_EQ(contents(warnings_), c.expected) << c.staff;
        EXPECT_EQ(contents(out_), "");
    }
}

TEST_F(Report, SummaryOfACleanRun) {
    engine::write_rule_summary();
    EXPECT_EQ(contents(summary_), "No errors in data ");
    EXPECT_EQ(contents(errors_), "No errors in data");
    EXPECT_EQ(contents(warnings_), "No Warnings in data");
}

TEST_F(Report, SummaryGroupsBreachedRulesByField) {
    hit(31546, 3, 99);
    hit(31562, 1, 99);
    hit(31560, 2, 99);
    hit(33613, 1, 9);
    rule_row(31561).rule = 42;  // a short rule number still shows four digits
    hit(42, 5, 99);
    state().error_count = 11;
    state().warning_count = 1;
    engine::write_rule_summary();

    const std::string bar = "\n====================\n";
    EXPECT_EQ(contents(summary_),
              "\n\nField : 002 INSTID" + bar +
                  "\nRule 31546 ( Error ) : Count of Records = 3\nInstitution not known\n"
                  "\n\nField : 009 CONFTE" + bar +
                  "\nRule 31562 ( Error ) : Count of Records = 1\n"
                  "Long Error Message not found for Rule 31562\n"
                  "\nRule 0042 ( Error ) : Count of Records = 5\n"
                  "Long Error Message not found for Rule 042\n"
                  "\nRule 31560 ( Error ) : Count of Records = 2\nFTE out of range\n"
                  "\n\nField : 016 SPOINT" + bar +
                  "\nRule 33613 (Warning) : Count of Records = 1\nSpine point unusual\n");
    EXPECT_EQ(contents(errors_), "");
    EXPECT_EQ(contents(warnings_), "");
}

TEST_F(Report, SummaryLabelFollowsTheWarningLevel) {
    const struct {
        int32_t level;
        const char* label;
    } cases[] = {{10, " (Warning) : "}, {9, " ( Error ) : "}, {0, " ( Error ) : "}};
    for (const auto& c : cases) {
        start(contract::record());
        state().settings.warning_level = c.level;
        hit(33613, 2, 9);
        state().warning_count = 2;
        engine::write_rule_summary();
        EXPECT_NE(contents(summary_).find(std::string("Rule 33613") + c.label), std::string::npos)
            << c.level;
        EXPECT_EQ(contents(errors_), "No errors in data");
    }
}

}  // namespace
