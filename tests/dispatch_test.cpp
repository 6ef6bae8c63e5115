// validate_field, raise_rule and dump_field, run in-process on one record
// with stand-in validators that raise chosen rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "contract_record.hpp"
#include "engine_fixture.hpp"
#include "output/error_lines.hpp"
#include "test_support.hpp"

namespace {

// The text is a bare pointer and must stay alive until the validator has run; the tests pass
// literals or constant arrays.
struct Raise {
    uint32_t rule;
    uint32_t severity;
    const char* text;
};
// The rules the stand-in validator tries, in order, for the next call, and
// the explanation its context held when it returned.
std::vector<Raise> g_raises;
// Kept as a copy, so tests can read it after the context has gone.
std::string g_explanation;

// Stops at the first rule that raise_rule accepts, that is, returns as non-zero. An ignored rule
// returns 0, so the next one is tried. An empty list, or one with every rule ignored, returns 0
// and the field passes.
uint32_t planned_validator(engine::CheckContext& c) {
    uint32_t got = 0;
    for (const Raise& r : g_raises)
        if ((got = c.raise_rule(r.rule, r.severity, r.text))) break;
    g_explanation = c.explanation();
    return got;
}

// Pads on the right with blanks. Text already at or over the width comes back whole, not cut.
std::string pad(const std::string& s, size_t width) {
    return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

// These are zero-based indexes, while output lines print the field number, one higher: kInstid is
// 1 and appears as 002.
constexpr uint32_t kInstid = 1;   // field 2, "0001"
constexpr uint32_t kConfte = 8;   // field 9
constexpr uint32_t kSpoint = 15;  // field 16, home of the warning 33613
constexpr uint32_t kStartcon = 21;

const char kStaff[] = "1234567890123";
const char kInstText[] = "Institution not valid";

// A staff-shaped record: no contract identifier in any line.
const engine::FLD kStaffFields[] = {
    {1, "RECID", engine::kText, 5, 0, 1, nullptr, engine::default_condition},
    {2, "INSTID", engine::kText, 4, 5, 1, nullptr, engine::default_condition},
    {3, "STAFFID", engine::kText, 13, 9, 1, nullptr, engine::default_condition},
    {4, "SURNAME", engine::kText, 20, 22, 1, nullptr, engine::default_condition},
};
const engine::RULE kStaffRules[] = {{2, 33000, 99}, {4, 33001, 99}};
// The field count of 4 also steers start(), which loads the short staff values for any definition
// that does not have 32 fields.
const engine::RecordDef kStaffDef = {"93041",       41,    kStaffFields,         4,           2,
                                     kStaffRules,   2,     "93041va.csv",        "93041.err", "93041.bin",
                                     "93041rl.csv", "1.4", "2008-08-11 09:49:33"};

// A record definition whose every field runs the stand-in validator; its
// rows may be changed by a test before the run is built.
struct PlannedDef {
    // def.fields points into this vector. Adding rows could move the storage and leave that
    // pointer stale, and a copied PlannedDef would point at the rows of the one it was copied
    // from. Change rows in place only.
    std::vector<engine::FLD> fields;
    engine::RecordDef def;
    // The rows are copied first, so the changes a test makes never touch the shared record
    // definition.
    explicit PlannedDef(const engine::RecordDef& from)
        : fields(from.fields, from.fields + from.field_count), def(from) {
        for (auto& f : fields) f.validate = planned_validator;
        def.fields = fields.data();
        def.pass_test = nullptr;  // the program's pass test is of its own validators
    }
};

// Runs fields through the engine in-process. start() builds the run, check() or run() plans the
// raises and validates one field, and finish_line() hands over the output and counts that the
// accessors then read.
class Dispatch : public ::testing::Test {
protected:
    void SetUp() override { start(contract::record()); }

    // A fresh run of def (its rows as changed by change_rows), with line 7 loaded.
    void start(const engine::RecordDef& def,
               const std::function<void(std::vector<engine::FLD>&)>& change_rows = nullptr) {
        // The planned raises are global, so those of an earlier test or case would otherwise carry
        // over.
        g_raises.clear();
        // The old run was built on planned_->def, so it has to go before the next line destroys
        // that definition.
        run_.reset();
        planned_ = std::make_unique<PlannedDef>(def);
        // Rows change before the run is built from them, so the run never sees the unchanged rows.
        if (change_rows) change_rows(planned_->fields);
        run_ = std::make_unique<enginetest::TestRun>(planned_->def);
        streams_ = std::make_unique<Streams>();
        // Only the main error output is captured here; batch() adds the errors, warnings and dump
        // streams.
        run_->capture(run_->run().files.error_out, streams_->out);
        // Values not set below stay empty, which is why SPOINT is shown as <> in the expected
        // lines.
        if (def.field_count == 32) {
            std::vector<std::string> values(32);
            values[0] = "93042";
            values[1] = "0001";
            values[2] = "A";
            values[3] = kStaff;
            values[4] = "CONT-0042";
            values[kConfte] = "0.5";
            load(values);
        } else {
            load({"93041", "0001", kStaff, "SMITH"});
        }
    }

    // The 7 is the line number, printed as 00000007 in reports and 00000000007 in machine lines.
    // The values are kept so that set_value can change one and reload the rest.
    void load(const std::vector<std::string>& values) {
        values_ = values;
        run_->load_fields(values, 7);
    }
    void set_value(uint32_t index, const std::string& v) {
        values_[index] = v;
        load(values_);
    }

    // The field's validator result, without handing the line to the run.
    uint32_t check(uint32_t index, std::vector<Raise> raises) {
        g_raises = std::move(raises);
        return run_->validate(index);
    }
    // The field validated and its output and counts handed to the run.
    uint32_t run(uint32_t index, std::vector<Raise> raises) {
        const uint32_t result = check(index, std::move(raises));
        // Needed before out() or totals() is read, as the line's output and counts reach the run
        // only here.
        run_->finish_line();
        return result;
    }

    // Call it after start(), which replaces both the settings and the streams set here. Raw,
    // explain and fixed are switched on as well, yet the expected batch lines hold no explanation
    // and no padded data column, so batch mode must override them.
    void batch(uint32_t max_warnings) {
        auto& set = settings();
        set.batch_mode = true;
        set.batch_number = 42;
        set.raw_output = true;
        set.explain = true;
        set.output_format = engine::OutputFormat::fixed;
        set.max_warnings = max_warnings;
        engine::RunFiles& files = run_->run().files;
        run_->capture(files.errors, streams_->errors);
        run_->capture(files.warnings, streams_->warnings);
        run_->capture(files.dump, streams_->dump);
    }

    engine::RunSettings& settings() { return run_->settings(); }
    engine::LineContext& line() { return run_->line(); }
    const engine::RunTotals& totals() { return run_->run().totals; }

    // The hits and last severity of the rule's first catalogue row.
    struct RowCount {
        uint64_t hits;
        uint32_t severity;
    };
    RowCount rule_row(uint32_t rule) {
        // One catalogue row index serves both arrays, so hits and severity belong to the same row.
        const uint32_t k = run_->rule_row(rule);
        return {totals().rule_hits[k], totals().rule_severity[k]};
    }

    std::string out() { return streams_->out.text(); }
    std::string errors() { return streams_->errors.text(); }
    std::string warnings() { return streams_->warnings.text(); }
    std::string dump() { return streams_->dump.text(); }

    struct Streams {
        enginetest::Stream out, errors, warnings, dump;
    };
    // The run is built on planned_'s definition; declared in this order, the run is destroyed
    // before the definition.
    std::unique_ptr<PlannedDef> planned_;
    std::unique_ptr<enginetest::TestRun> run_;
    std::unique_ptr<Streams> streams_;
    std::vector<std::string> values_;
};

// ---- layouts ----

struct LayoutCase {
    const char* name;
    bool staff;
    // Applied after start(), because every start() brings new settings.
    std::function<void(engine::RunSettings&)> setup;
    uint32_t rule;  // 0: the field passes
    std::string expected;
};

TEST_F(Dispatch, EveryLayoutCharacterForCharacter) {
    const std::string id = pad(kStaff, 16);
    const std::string cont = pad("CONT-0042", 20);
    const std::string tail = std::string(24, ' ') + "\n";  // two spacers and two fillers
    const std::string fixed_tail = pad(kInstText, 500) + "\n";
    // Rules are filled with zeros to six digits and severities to four, so 31546 and 99 read
    // 031546 0099. The database row right-aligns data to 100 characters, 96 blanks and then 0001.
    // The fixed rows pad the bracketed data to 40 characters and the text to 500.
    const std::vector<LayoutCase> cases = {
        {"plain", false, [](auto&) {}, 31546, "00000007 " + id + " 002 INSTID   031546 0099  <0001>" + tail},
        {"verbose without a breach", false, [](auto& s) { s.verbose = 1; }, 0,
         "00000007 " + id + " 002 INSTID   000000 0000  <0001>" + tail},
        {"database", false, [](auto& s) { s.database_format = 1; }, 31546,
         "00000007 " + id + " 002 INSTID   031546 0099  <" + std::string(96, ' ') + "0001>" + tail},
        {"raw", false, [](auto& s) { s.raw_output = 1; }, 31546,
         "00000007 " + id + " 42 002 INSTID   031546 0099  <0001>" + std::string(10, ' ') + "\n"},
        {"fixed, contract", false, [](auto& s) { s.output_format = engine::OutputFormat::fixed; }, 31546,
         "00000007 " + id + " " + cont + " 002 INSTID   031546 0099 " + pad("<0001>", 40) + " " + fixed_tail},
        {"comma, contract", false, [](auto& s) { s.output_format = engine::OutputFormat::comma; }, 31546,
         "00000007,\"1234567890123\",CONT-0042,002,INSTID,031546,0099,\"<0001>\",\"" + std::string(kInstText) + "\"\n"},
        {"-ut is plain", false, [](auto& s) { s.output_format = engine::OutputFormat::tab; }, 31546,
         "00000007 " + id + " 002 INSTID   031546 0099  <0001>" + tail},
        {"staff plain", true, [](auto&) {}, 33000, "00000007 " + id + " 002 INSTID   033000 0099  <0001>" + tail},
        {"staff fixed", true, [](auto& s) { s.output_format = engine::OutputFormat::fixed; }, 33000,
         "00000007 " + id + " 002 INSTID   033000 0099 " + pad("<0001>", 40) + " " + fixed_tail},
        {"staff comma", true, [](auto& s) { s.output_format = engine::OutputFormat::comma; }, 33000,
         "00000007,\"1234567890123\",002,INSTID,033000,0099,\"<0001>\",\"" + std::string(kInstText) + "\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new run per case empties the stream, so out() holds this case's line alone.
        start(c.staff ? kStaffDef : contract::record());
        c.setup(settings());
        std::vector<Raise> raises;
        // With rule 0 the plan stays empty and the field passes; the verbose case still expects a
        // line, with rule 000000 and severity 0000.
        if (c.rule) raises.push_back({c.rule, 99, kInstText});
        EXPECT_EQ(run(kInstid, raises), c.rule);
        EXPECT_EQ(out(), c.expected);
    }
}

TEST_F(Dispatch, DataIsCutTo127Characters) {
    // Of 200 characters 127 remain between the brackets. The second search makes sure no longer
    // stretch appears anywhere in the line.
    set_value(kConfte, std::string(200, 'D'));
    run(kConfte, {{31560, 99, "x"}});
    EXPECT_NE(out().find("<" + std::string(127, 'D') + ">"), std::string::npos);
    EXPECT_EQ(out().find(std::string(128, 'D')), std::string::npos);
}

TEST_F(Dispatch, FixedLayoutShowsLongDataCut) {
    settings().output_format = engine::OutputFormat::fixed;
    // Data of 45 characters shows as 41 and three dots. With brackets that is 46, so the
    // 40-character column is a minimum width and not a limit.
    set_value(kConfte, std::string(45, 'x'));
    run(kConfte, {{31560, 99, "x"}});
    EXPECT_NE(out().find(" <" + std::string(41, 'x') + "...> "), std::string::npos);
}

// ---- which breaches are written and counted ----

struct CountCase {
    const char* name;
    std::function<void(engine::RunSettings&)> setup;
    uint32_t rule, severity;
    bool written;
    uint32_t returned, errors, warnings;
};

// A breach is written when its severity reaches the warning level: 9 at -w9 is, 99 at -w100 is
// not. With -h it must be above the level, so 9 at -w9 is held back but 9 at -w0 is written.
// Errors count and return their rule even when unwritten. A warning returns 0 and counts once its
// severity reaches the level, so -w9 -h counts one it does not write.
TEST_F(Dispatch, WarningLevelDecidesWritingAndCounting) {
    const std::vector<CountCase> cases = {
        {"warning, default level", [](auto&) {}, 33613, 9, false, 0, 0, 0},
        {"warning, -w9", [](auto& s) { s.warning_level = 9; }, 33613, 9, true, 0, 0, 1},
        {"warning, -w0", [](auto& s) { s.warning_level = 0; }, 33613, 9, true, 0, 0, 1},
        {"warning, -w9 -h", [](auto& s) { s.warning_level = 9, s.database_format = 1; }, 33613, 9, false, 0, 0, 1},
        {"warning, -w0 -h", [](auto& s) { s.warning_level = 0, s.database_format = 1; }, 33613, 9, true, 0, 0, 1},
        {"warning, -w9 -r", [](auto& s) { s.warning_level = 9, s.raw_output = 1; }, 33613, 9, true, 0, 0, 1},
        {"warning, -w9 -uf", [](auto& s) { s.warning_level = 9, s.output_format = engine::OutputFormat::fixed; }, 33613,
         9, true, 0, 0, 1},
        {"error, default level", [](auto&) {}, 31617, 99, true, 31617, 1, 0},
        {"error, -w100", [](auto& s) { s.warning_level = 100; }, 31617, 99, false, 31617, 1, 0},
        {"error, -w99 -h", [](auto& s) { s.warning_level = 99, s.database_format = 1; }, 31617, 99, false, 31617, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(contract::record());
        c.setup(settings());
        EXPECT_EQ(run(kSpoint, {{c.rule, c.severity, "t"}}), c.returned);
        EXPECT_EQ(!out().empty(), c.written);
        EXPECT_EQ(totals().errors, c.errors);
        EXPECT_EQ(totals().warnings, c.warnings);
        // The rule's own row is counted in every case, even at the default level, where the
        // warning is neither written nor added to the totals.
        EXPECT_EQ(rule_row(c.rule).hits, 1u);
        EXPECT_EQ(rule_row(c.rule).severity, c.severity);
    }
}

TEST_F(Dispatch, PassingFieldWritesAndCountsNothing) {
    EXPECT_EQ(run(kInstid, {}), 0u);
    EXPECT_EQ(out(), "");
    EXPECT_EQ(totals().errors + totals().warnings, 0u);
}

TEST_F(Dispatch, IgnoredAndListedFieldsAreSkipped) {
    const struct {
        bool named, only_named;
        bool validated;
    } cases[] = {{false, false, true}, {true, false, false}, {false, true, false}, {true, true, true}};
    // The field is validated exactly when the two flags agree: not named in a skip list, or named
    // in an only-these list. A skipped field returns 0 even though the plan would raise an error.
    for (const auto& c : cases) {
        start(contract::record());
        settings().named_fields[kInstid] = c.named;
        settings().only_named_fields = c.only_named;
        EXPECT_EQ(run(kInstid, {{31546, 99, "t"}}), c.validated ? 31546u : 0u) << c.named << c.only_named;
        EXPECT_EQ(totals().errors, c.validated ? 1u : 0u);
        EXPECT_EQ(out().empty(), !c.validated);
    }
}

TEST_F(Dispatch, IgnoredRuleLetsTheValidatorGoOn) {
    auto& set = settings();
    // The list is not in ascending order, so a lookup that relied on sorting could miss 31546.
    set.ignored_rules = {31547, 31546};
    {
        engine::CheckContext c(line(), kInstid);
        EXPECT_TRUE(c.rule_ignored(31546));
        EXPECT_FALSE(c.rule_ignored(31548));
    }
    // 31546 is ignored and returns 0, so the validator goes on to 31620. That rule supplies the
    // result and the explanation, and only its row gains a hit.
    EXPECT_EQ(run(kInstid, {{31546, 99, "first"}, {31620, 99, "second"}}), 31620u);
    EXPECT_EQ(g_explanation, "second");
    EXPECT_EQ(rule_row(31546).hits, 0u);
    EXPECT_EQ(rule_row(31620).hits, 1u);

    // Every rule ignored: nothing raised, nothing written.
    set.ignored_rules.push_back(31620);
    {
        engine::CheckContext c(line(), kInstid);
        // 31548 is not on the list, so it sets severity 99 and the text. The ignored raise after
        // it must change neither, though it brings severity 9 and another text.
        EXPECT_EQ(c.raise_rule(31548, 99, "kept"), 31548u);
        EXPECT_EQ(c.raise_rule(31620, 9, "x"), 0u);
        EXPECT_EQ(c.severity(), 99u);  // raise_rule leaves it alone
        EXPECT_STREQ(c.explanation(), "kept");
    }
    // The stream already holds the line for 31620 from the earlier run, so the check is for no
    // growth and not for an empty stream.
    std::string before = out();
    EXPECT_EQ(run(kInstid, {{31546, 99, "a"}, {31620, 99, "b"}}), 0u);
    EXPECT_EQ(out(), before);
}

TEST(RuleIgnored, EmptyListIgnoresNothing) {
    enginetest::TestRun run(contract::record());
    engine::CheckContext c(run.line(), 0);
    // Rule 0 is tested too, as it is the value that otherwise stands for no breach.
    EXPECT_FALSE(c.rule_ignored(0));
    EXPECT_FALSE(c.rule_ignored(31546));
}

TEST_F(Dispatch, ExplanationIsCutTo511Characters) {
    // 600 characters go in and 511 must come back, with the rule number and severity unaffected by
    // the cut.
    std::string text(600, 'e');
    engine::CheckContext c(line(), kInstid);
    EXPECT_EQ(c.raise_rule(31546, 99, text.c_str()), 31546u);
    EXPECT_EQ(std::strlen(c.explanation()), 511u);
    EXPECT_EQ(c.severity(), 99u);
}

// A validator names the rule; its severity is the catalogue's.
TEST_F(Dispatch, RaisedRuleTakesTheCatalogueSeverity) {
    const struct {
        uint32_t rule;
        uint32_t severity;
    } cases[] = {{31546, 99}, {33613, 9}, {31624, 9}, {99999, 99}};
    // Uses the raise_rule form without a severity. A rule absent from the catalogue, such as
    // 99999, falls back to 99 and so counts as an error.
    for (const auto& k : cases) {
        engine::CheckContext c(line(), kSpoint);
        EXPECT_EQ(c.raise_rule(k.rule, "text"), k.rule);
        EXPECT_EQ(c.severity(), k.severity) << k.rule;
    }
}

TEST_F(Dispatch, RuleMissingFromCatalogueCountsOnlyInTheTotals) {
    // At level 0 the warning is counted too, so both totals can be checked.
    settings().warning_level = 0;
    EXPECT_EQ(run(kInstid, {{99999, 99, "x"}}), 99999u);
    EXPECT_EQ(run(kInstid, {{99998, 9, "x"}}), 0u);
    EXPECT_EQ(totals().errors, 1u);
    EXPECT_EQ(totals().warnings, 1u);
    // No row may take the hits of an unknown rule, so all of them are checked, not just one.
    for (uint32_t hits : totals().rule_hits) EXPECT_EQ(hits, 0u);
}

// ---- batch mode ----

TEST_F(Dispatch, BatchWritesMachineLinesAndSplitsErrorsFromWarnings) {
    batch(1000);
    run(kSpoint, {{33613, 9, "warn"}});
    run(kInstid, {{31546, 99, kInstText}});
    run(kInstid, {});
    const std::string id = pad(kStaff, 16);
    // A machine line has no separators: batch number and line number in 11 digits each, the
    // identifier in 16 characters, field number in 3, name in 8, rule in 6, severity in 4 and data
    // in 40. So field 16 reads 016SPOINT, two blanks, 033613 and 0009. The passing third call adds
    // no line.
    EXPECT_EQ(out(),
              "00000000042"
              "00000000007" +
                  id + "016SPOINT  0336130009" + std::string(40, ' ') +
                  "\n"
                  "00000000042"
                  "00000000007" +
                  id + "002INSTID  0315460099" + pad("0001", 40) + "\n");
    const std::string cont = pad("CONT-0042", 20);
    EXPECT_EQ(warnings(),
              "00000007 " + id + " " + cont + " 016 SPOINT   033613 0009  <>" + std::string(24, ' ') + "\n");
    EXPECT_EQ(errors(),
              "00000007 " + id + " " + cont + " 002 INSTID   031546 0099  <0001>" + std::string(24, ' ') + "\n");
    // Batch mode counts every warning, whatever the level.
    EXPECT_EQ(totals().warnings, 1u);
    EXPECT_EQ(totals().errors, 1u);
}

TEST_F(Dispatch, BatchWarningLimitNoticeComesOnceAtTheNextBreach) {
    // The limit is two, and the two warnings that reach it are both written without the notice.
    // The error that follows brings it.
    batch(2);
    for (int k = 0; k < 2; ++k) run(kSpoint, {{33613, 9, "warn"}});
    EXPECT_EQ(warnings().find("No of Warnings"), std::string::npos);
    run(kInstid, {{31546, 99, "err"}});  // any breach brings the notice
    run(kSpoint, {{33613, 9, "warn"}});
    run(kSpoint, {{33613, 9, "warn"}});

    std::string w = warnings();
    size_t notice = w.find("\nNo of Warnings has reached 2\n ");
    ASSERT_NE(notice, std::string::npos);
    // The notice must be the last thing in the file, so neither of the two later warnings is
    // written and the notice is not repeated.
    EXPECT_EQ(w.size(), notice + std::strlen("\nNo of Warnings has reached 2\n "));
    size_t lines = 0;
    for (size_t p = w.find("033613"); p != std::string::npos; p = w.find("033613", p + 1)) ++lines;
    EXPECT_EQ(lines, 2u);
    EXPECT_NE(errors().find("031546"), std::string::npos);

    std::string machine = out();
    // The limit holds back only the warnings file: two warnings, one error and two more warnings
    // still give five machine lines, and all four warnings are counted.
    EXPECT_EQ(std::count(machine.begin(), machine.end(), '\n'), 5);
    EXPECT_EQ(totals().warnings, 4u);
    EXPECT_EQ(rule_row(33613).hits, 4u);
}

TEST_F(Dispatch, BatchStaffLinesCarryNoContractIdentifier) {
    // Has to come before batch(), whose settings and captured streams would be lost with the old
    // run.
    start(kStaffDef);
    batch(1000);
    run(kInstid, {{33000, 99, "err"}});
    EXPECT_EQ(errors(),
              "00000007 " + pad(kStaff, 16) + " 002 INSTID   033000 0099  <0001>" + std::string(24, ' ') + "\n");
}

// ---- field dump ----

TEST_F(Dispatch, DumpMasksErrorsAndKeepsWarnings) {
    batch(1000);
    // Returns only the text added by this field, by noting the dump's length beforehand. The
    // validation result goes straight to dump_field, which masks the field when it is not 0.
    auto dump_of = [&](uint32_t index, std::vector<Raise> raises) {
        const size_t at = dump().size();
        engine::dump_field(line(), index, check(index, std::move(raises)));
        run_->finish_line();
        return dump().substr(at);
    };
    // The mask is as wide as the field, four characters for INSTID. A warning validates as 0, so
    // SPOINT shows its real value, three blanks.
    EXPECT_EQ(dump_of(kInstid, {{31546, 99, "err"}}), "$$$$");
    EXPECT_EQ(dump_of(kInstid, {}), "0001");
    EXPECT_EQ(dump_of(kConfte, {}), "0.5  ");
    EXPECT_EQ(dump_of(kSpoint, {{33613, 9, "warn"}}), "   ");

    // CONFTE is given g5_output 0 and STARTCON the date type. This needs a new run, as rows are
    // changed before a run is built.
    start(contract::record(), [](auto& rows) {
        rows[kConfte].g5_output = 0;
        rows[kStartcon].type = engine::kDate;
    });
    batch(1000);
    EXPECT_EQ(dump_of(kConfte, {}), "0.5  ");
    // With this setting a field whose g5_output is 0 is filled with # to its full width of five;
    // without it the value shows as usual.
    settings().dump_g5_fields_only = true;
    EXPECT_EQ(dump_of(kConfte, {}), "#####");
    settings().dump_g5_fields_only = false;

    // Eight digits are turned round into day/month/year. 99999999 is no calendar date and shows as
    // 31/12/9999, while the four-character 2008 gives ten blanks.
    const struct {
        const char* value;
        const char* shown;
    } dates[] = {{"20080201", "01/02/2008"}, {"99999999", "31/12/9999"}, {"2008", "          "}};
    for (const auto& d : dates) {
        set_value(kStartcon, d.value);
        EXPECT_EQ(dump_of(kStartcon, {}), d.shown) << d.value;
    }
}

int32_t never_applies(int32_t) {
    return 0;
}

TEST_F(Dispatch, DumpHidesFieldsThatDoNotApplyToAVariantRecord) {
    start(contract::record(), [](auto& rows) { rows[kConfte].condition = never_applies; });
    batch(1000);
    engine::dump_field(line(), kConfte, check(kConfte, {}));
    run_->finish_line();
    // Only the record identifier changes, from 93042 to 93942. The condition returns 0 both times,
    // but it hides the value only in the second record, so the dump joins 0.5 and two blanks with
    // five # characters.
    set_value(0, "93942");
    engine::dump_field(line(), kConfte, check(kConfte, {}));
    run_->finish_line();
    EXPECT_EQ(dump(), "0.5  #####");
}

// ---- whole runs of both programs, compared with stored outputs ----

struct GoldenRun {
    // Also the stem of the stored files: contract-batch is compared with contract-batch.errors,
    // .warnings, .summary, .dump and .machine.
    const char* name;
    bool staff;
    std::vector<std::string> args;
    const char* data = nullptr;  // default: the program's .csv file
};

// Batch runs must give -f first, because the test looks only at the first argument to decide which
// output files to expect.
const GoldenRun kGoldenRuns[] = {
    {"contract-plain", false, {}},
    {"contract-x", false, {"-x"}},
    {"contract-h", false, {"-h", "-w0"}},
    {"contract-xh", false, {"-x", "-h"}},
    {"contract-r", false, {"-r", "-x", "-w0"}},
    {"contract-v", false, {"-v"}},
    {"contract-w0", false, {"-w0", "-x"}},
    {"contract-uc", false, {"-uc", "-w0", "-x"}},
    {"contract-uf", false, {"-uf", "-w0"}},
    {"contract-ut", false, {"-ut", "-x"}},
    {"contract-skips", false, {"-i5", "-j31594", "-x"}},
    {"contract-batch", false, {"-f42", "-odump.txt"}},
    {"contract-batch-e1", false, {"-f42", "-odump.txt", "-e1"}},
    {"staff-plain", true, {}},
    {"staff-x", true, {"-x"}},
    {"staff-uc", true, {"-uc"}},
    {"staff-uf", true, {"-uf"}},
    {"staff-batch", true, {"-f42", "-odump.txt"}},
    {"staff-fixed-input", true, {"-tf", "-x", "-w0"}, "staff.asc"},
    {"staff-fixed-input-batch", true, {"-f42", "-odump.txt", "-tf"}, "staff.asc"},
};

// Set DISPATCH_GOLDEN_UPDATE=1 to rewrite the stored outputs after a
// deliberate change; review the diff before committing it.
TEST(DispatchGolden, WholeRunsMatchStoredOutputs) {
#ifndef STAFF_PROGRAM
    // The loop below names STAFF_PROGRAM, so without it the contract runs are skipped as well.
    GTEST_SKIP() << "staff program not built";
#else
    namespace fs = std::filesystem;
    const fs::path golden = fs::path(TESTS_DIR) / "golden" / "dispatch";
    // Any value switches updating on, even 0.
    const bool update = std::getenv("DISPATCH_GOLDEN_UPDATE") != nullptr;
    for (const GoldenRun& g : kGoldenRuns) {
        SCOPED_TRACE(g.name);
        testsupport::ScratchDir dir;
        const std::string code = g.staff ? "93041" : "93042";
        testsupport::lay_out_run_folder(dir.path(), code);
        // The input comes from the golden folder beside the stored outputs, so changing the
        // shipped samples does not disturb these runs.
        const std::string data = g.data ? g.data : g.staff ? "staff.csv" : "contract.csv";
        dir.write(data, testsupport::read_file(golden / data));

        std::vector<std::string> args = {code, data};
        args.insert(args.end(), g.args.begin(), g.args.end());
        auto r = dir.run(g.staff ? STAFF_PROGRAM : CONTRACT_PROGRAM, args);
        EXPECT_EQ(r.status, 0);  // every data file holds errors

        std::vector<std::pair<std::string, std::string> > outputs;  // produced, stored
        const std::string base = std::string(g.name) + ".";
        // Tests whether the first argument starts with -f; the guard covers runs without
        // arguments. The batch number 42 becomes the file stem 00000042.
        if (std::string(g.args.empty() ? "" : g.args[0]).rfind("-f", 0) == 0) {
            outputs = {{"00000042.ERRORS", base + "errors"},
                       {"00000042.WARNINGS", base + "warnings"},
                       {"00000042.SUMMARY", base + "summary"},
                       {"dump.txt", base + "dump"}};
            // Batch mode sends its machine lines to standard error. Saving them as a file lets the
            // loop below treat them like the other outputs.
            dir.write(".machine", r.err);
            outputs.push_back({".machine", base + "machine"});
        } else {
            outputs = {{code + ".err", base + "err"}};
        }
        for (const auto& [produced, stored] : outputs) {
            // A missing output ends the whole test, so the later runs are not tried.
            ASSERT_TRUE(dir.exists(produced)) << produced;
            // Written before the comparison, which therefore passes in an updating run.
            if (update) testsupport::write_file(golden / stored, dir.read(produced));
            EXPECT_EQ(dir.read(produced), testsupport::read_file(golden / stored)) << stored;
        }
    }
#endif
}

}  // namespace
