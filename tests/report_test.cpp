// The report headers of every layout, for both programs, and the batch rule
// summary, run in-process.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "contract_record.hpp"
#include "engine_fixture.hpp"
#include "output/report.hpp"

namespace {

std::string sp(size_t n) {
    return std::string(n, ' ');
}

// Each field's offset is the sum of the widths before it: 0, 5, then 5 + 4 = 9. There is no
// CONTID, so layouts that have a contract column leave it out for this record.
const engine::FLD kStaffFields[] = {
    {1, "RECID", engine::kText, 5, 0, 1, nullptr, engine::default_condition},
    {2, "INSTID", engine::kText, 4, 5, 1, nullptr, engine::default_condition},
    {3, "STAFFID", engine::kText, 13, 9, 1, nullptr, engine::default_condition},
};
const engine::RULE kStaffRules[] = {{2, 33000, 99}};
// The counts 3 and 1 must follow the sizes of the two tables above, as the pointers carry no
// length.
const engine::RecordDef kStaffDef = {"93041",       41,    kStaffFields,         3,           2,
                                     kStaffRules,   1,     "93041va.csv",        "93041.err", "93041.bin",
                                     "93041rl.csv", "1.4", "2008-08-11 09:49:33"};

// The contract catalogue with one rule renumbered to 42: a short rule
// number still shows four digits.
struct RenumberedContract {
    // def.rules points into this vector, so the object has to outlive the run that start() builds
    // from def.
    std::vector<engine::RULE> rules;
    engine::RecordDef def;
    RenumberedContract() : rules(contract::record().rules, contract::record().rules + contract::record().rule_count) {
        // Only the number changes. The row keeps its place in the catalogue, which fixes where
        // rule 42 appears in the summary.
        for (auto& r : rules)
            if (r.rule == 31561) r.rule = 42;
        def = contract::record();
        def.rules = rules.data();
    }
};

// Runs the report writers with each output captured in a stream of its own. A test calls start()
// again when it needs another record definition or clean streams, then changes settings or totals,
// writes, and compares the texts.
class Report : public ::testing::Test {
protected:
    void SetUp() override { start(contract::record()); }

    void start(const engine::RecordDef& def) {
        // The old run goes first, since its files are tied to the streams that the next line
        // replaces.
        run_.reset();
        streams_ = std::make_unique<Streams>();
        run_ = std::make_unique<enginetest::TestRun>(def);
        engine::RunFiles& files = run_->run().files;
        run_->capture(files.error_out, streams_->out);
        run_->capture(files.summary, streams_->summary);
        run_->capture(files.errors, streams_->errors);
        run_->capture(files.warnings, streams_->warnings);
        // Only three rules have a long text here, so a summary that names any other rule must take
        // the path for a missing message. The text is written before the stream is handed to the
        // run.
        std::fputs(
            "Rule,Field,FieldName,Severity,Text\n"
            "31546,2,INSTID,Error,\"Institution not known\"\n"
            "31560,9,CONFTE,Error,\"FTE out of range\"\n"
            "33613,16,SPOINT,Warning,\"Spine point unusual\"\n",
            streams_->long_texts.get());
        run_->capture(files.long_texts, streams_->long_texts);
    }

    engine::RunSettings& settings() { return run_->settings(); }
    engine::RunTotals& totals() { return run_->run().totals; }

    // Sets the hits and last severity of the rule's first catalogue row.
    void hit(uint32_t rule, uint64_t hits, uint32_t severity) {
        // Hits and severities are indexed by catalogue row, not by rule number. The overall error
        // and warning totals are left alone and must be set by the test, because the "No errors"
        // lines depend on those totals and not on the hits.
        const uint32_t k = run_->rule_row(rule);
        totals().rule_hits[k] = hits;
        totals().rule_severity[k] = severity;
    }

    void write_headers() {
        // Settings must be changed before this point, as the headers are written straight after
        // settling.
        run_->settle();
        engine::write_report_headers(run_->run());
    }
    void write_summary() { engine::write_rule_summary(run_->run()); }

    std::string out() { return streams_->out.text(); }
    std::string summary() { return streams_->summary.text(); }
    std::string errors() { return streams_->errors.text(); }
    std::string warnings() { return streams_->warnings.text(); }

    struct Streams {
        enginetest::Stream out, summary, errors, warnings, long_texts;
    };
    std::unique_ptr<Streams> streams_;
    std::unique_ptr<enginetest::TestRun> run_;
};

struct HeaderCase {
    const char* name;
    bool staff;
    std::function<void(engine::RunSettings&)> setup;
    std::string expected;
};

TEST_F(Report, HeaderOfEveryLayout) {
    // Headers are compared character by character, so the runs of blanks are part of the layout.
    // Database format moves Data 95 places to the right: the gap grows from 2 to 97 in the plain
    // header and from 24 to 119 after Error Text. Raw output has no header, even with explanations
    // switched on.
    const std::string lead = "Record   ID" + sp(15);
    const std::string contid = "Contract ID" + sp(10);
    const std::string plain = "\n\n" + lead + "Fld Abbrev   Error  Sev.";
    const std::string fixed_tail = "Fld Abbrev   Error  Sev. Data" + sp(37) + "English Text of Rule" + sp(480) + "\n";
    const std::vector<HeaderCase> cases = {
        {"plain", false, [](auto&) {}, plain + "  Data\n"},
        {"plain, staff", true, [](auto&) {}, plain + "  Data\n"},
        {"verbose changes nothing", false, [](auto& s) { s.verbose = true; }, plain + "  Data\n"},
        {"-ut is plain", false, [](auto& s) { s.output_format = engine::OutputFormat::tab; }, plain + "  Data\n"},
        {"explain", false, [](auto& s) { s.explain = true; }, plain + " Error Text" + sp(24) + "Data\n"},
        {"database", false, [](auto& s) { s.database_format = true; }, plain + sp(97) + "Data\n"},
        {"explain and database", true, [](auto& s) { s.explain = s.database_format = true; },
         plain + " Error Text" + sp(119) + "Data\n"},
        {"raw", false, [](auto& s) { s.raw_output = s.explain = true; }, ""},
        {"fixed, contract", false, [](auto& s) { s.output_format = engine::OutputFormat::fixed; },
         lead + contid + fixed_tail},
        {"fixed, staff", true, [](auto& s) { s.output_format = engine::OutputFormat::fixed; }, lead + fixed_tail},
        {"comma, contract", false, [](auto& s) { s.output_format = engine::OutputFormat::comma; },
         "Record,ID,Contract ID,Fld,Abbrev,Error,Sev.,Data,English Text of Rule\n"},
        {"comma, staff", true, [](auto& s) { s.output_format = engine::OutputFormat::comma; },
         "Record,ID,Fld,Abbrev,Error,Sev.,Data,English Text of Rule\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new start per case gives empty streams and settings that no earlier case has changed.
        start(c.staff ? kStaffDef : contract::record());
        c.setup(settings());
        write_headers();
        EXPECT_EQ(out(), c.expected);
        EXPECT_EQ(errors(), "");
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
        auto& s = settings();
        // Raw, explain and fixed each select another header outside batch mode. Set together here,
        // they show that batch mode overrides them and leaves standard output empty.
        s.batch_mode = s.raw_output = s.explain = true;
        s.output_format = engine::OutputFormat::fixed;
        write_headers();
        EXPECT_EQ(errors(), c.expected) << c.staff;
        EXPECT_EQ(warnings(), c.expected) << c.staff;
        EXPECT_EQ(out(), "");
    }
}

TEST_F(Report, SummaryOfACleanRun) {
    write_summary();
    // The trailing blank belongs to the summary's text alone; the errors file gets the sentence
    // without it.
    EXPECT_EQ(summary(), "No errors in data ");
    EXPECT_EQ(errors(), "No errors in data");
    EXPECT_EQ(warnings(), "No Warnings in data");
}

TEST_F(Report, SummaryGroupsBreachedRulesByField) {
    const RenumberedContract renumbered;
    start(renumbered.def);
    // The hits are set in a different order from the one expected. Output goes by field and,
    // within a field, by catalogue row, which puts 31562 and 42 ahead of 31560.
    hit(31546, 3, 99);
    hit(31562, 1, 99);
    hit(31560, 2, 99);
    hit(33613, 1, 9);
    hit(42, 5, 99);
    // 3 + 1 + 2 + 5 hits of severity 99 make 11 errors, and the single hit of severity 9 makes the
    // warning.
    totals().errors = 11;
    totals().warnings = 1;
    write_summary();

    const std::string bar = "\n====================\n";
    // The short rule number has four digits in its heading, 0042, but three in the missing-text
    // message, 042.
    EXPECT_EQ(summary(), "\n\nField : 002 INSTID" + bar +
                             "\nRule 31546 ( Error ) : Count of Records = 3\nInstitution not known\n"
                             "\n\nField : 009 CONFTE" +
                             bar +
                             "\nRule 31562 ( Error ) : Count of Records = 1\n"
                             "Long Error Message not found for Rule 31562\n"
                             "\nRule 0042 ( Error ) : Count of Records = 5\n"
                             "Long Error Message not found for Rule 042\n"
                             "\nRule 31560 ( Error ) : Count of Records = 2\nFTE out of range\n"
                             "\n\nField : 016 SPOINT" +
                             bar + "\nRule 33613 (Warning) : Count of Records = 1\nSpine point unusual\n");
    EXPECT_EQ(errors(), "");
    EXPECT_EQ(warnings(), "");
}

TEST_F(Report, HitsPastThirtyTwoBitsArePrintedWhole) {
    // 2^32 + 5 is 4294967301; a count cut to 32 bits would print as 5.
    hit(31546, (uint64_t{1} << 32) + 5, 99);
    totals().errors = (uint64_t{1} << 32) + 5;
    write_summary();
    EXPECT_NE(summary().find("Count of Records = 4294967301\n"), std::string::npos) << summary();
    EXPECT_EQ(errors(), "");  // never "No errors"
}

TEST_F(Report, SummaryLabelFollowsTheWarningLevel) {
    const struct {
        int32_t level;
        const char* label;
    } cases[] = {{10, " (Warning) : "}, {9, " ( Error ) : "}, {0, " ( Error ) : "}};
    // A rule is labelled a warning when its severity is below the level: 9 is below 10, but not
    // below 9 or 0.
    for (const auto& c : cases) {
        start(contract::record());
        settings().warning_level = c.level;
        hit(33613, 2, 9);
        totals().warnings = 2;
        write_summary();
        EXPECT_NE(summary().find(std::string("Rule 33613") + c.label), std::string::npos) << c.level;
        // The error total is still zero, so this line appears even where the label reads Error.
        EXPECT_EQ(errors(), "No errors in data");
    }
}

}  // namespace
