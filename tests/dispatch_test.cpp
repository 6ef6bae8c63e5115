// validate_field, raise_rule and dump_field, run in-process on one record
// with stand-in validators that raise chosen rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "contract_record.hpp"
#include "error_lines.hpp"
#include "run_state.hpp"
#include "test_support.hpp"

using engine::state;

namespace {

struct Raise {
    uint32_t rule;
    uint32_t severity;
    const char* text;
};
// The rules the stand-in validator tries, in order, for the next call.
std::vector<Raise> g_raises;

uint32_t planned_validator() {
    engine::set_severity(0);
    for (const Raise& r : g_raises)
        if (uint32_t got = engine::raise_rule(r.rule, r.severity, r.text)) return got;
    return 0;
}

std::string contents(FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    return s;
}

std::string pad(const std::string& s, size_t width) {
    return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

constexpr uint32_t kInstid = 1;   // field 2, "0001"
constexpr uint32_t kConfte = 8;   // field 9
constexpr uint32_t kSpoint = 15;  // field 16, home of the warning 33613
constexpr uint32_t kStartcon = 21;

const char kStaff[] = "1234567890123";
const char kInstText[] = "Institution not valid";

// A staff-shaped record: no contract identifier in any line.
const engine::FLD kStaffFields[] = {
    {1, "RECID", 1, 5, 0, 1, nullptr, engine::default_condition, 0, 0, nullptr, 0},
    {2, "INSTID", 1, 4, 5, 1, nullptr, engine::default_condition, 0, 0, nullptr, 0},
    {3, "STAFFID", 1, 13, 9, 1, nullptr, engine::default_condition, 0, 0, nullptr, 0},
    {4, "SURNAME", 1, 20, 22, 1, nullptr, engine::default_condition, 0, 0, nullptr, 0},
};
const engine::RULE kStaffRules[] = {{2, 33000, 99, 0}, {4, 33001, 99, 0}};
const engine::RecordDef kStaffDef = {
    "93041", 41, kStaffFields, 4, 2, kStaffRules, 2, "93041va.csv", "93041.err",
    "93041.bin", "93041rl.csv", "1.4", "2008-08-11 09:49:33"};

class Dispatch : public ::testing::Test {
protected:
    void SetUp() override { start(contract::record()); }
    void TearDown() override { close_streams(); }

    void start(const engine::RecordDef& def) {
        close_streams();
        g_raises.clear();
        engine::begin_run(def);
        out_ = std::tmpfile();
        state().error_out = out_;
        for (auto& f : state().fields) f.validate = planned_validator;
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

    void load(const std::vector<std::string>& values) {
        values_ = values;
        std::string text;
        for (size_t k = 0; k < values.size(); ++k) text += (k ? "," : "") + values[k];
        auto& s = state();
        std::memset(s.line, 0, sizeof s.line);
        std::memcpy(s.line, text.data(), text.size());
        s.line_length = static_cast<uint32_t>(text.size());
        s.line_number = 7;
        engine::copy_record_type();
        engine::split_record();
    }
    void set_value(uint32_t index, const std::string& v) {
        values_[index] = v;
        load(values_);
    }

    uint32_t run(uint32_t index, std::vector<Raise> raises) {
        g_raises = std::move(raises);
        state().current_field = index;
        return engine::validate_field();
    }

    void batch(uint32_t max_warnings) {
        auto& set = state().settings;
        set.batch_mode = 1;
        set.batch_number = 42;
        set.raw_output = 1;
        set.explain = 1;
        set.output_format = 3;
        set.max_warnings = max_warnings;
        errors_ = std::tmpfile();
        warnings_ = std::tmpfile();
        dump_ = std::tmpfile();
        state().errors = errors_;
        state().warnings = warnings_;
        state().dump = dump_;
    }

    const engine::RULE& rule_row(uint32_t rule) {
        for (const auto& r : state().rules)
            if (r.rule == rule) return r;
        throw std::runtime_error("no such rule");
    }

    void close_streams() {
        for (FILE** f : {&out_, &errors_, &warnings_, &dump_})
            if (*f) std::fclose(*f), *f = nullptr;
        state().error_out = state().errors = state().warnings = state().dump = nullptr;
    }

    FILE* out_ = nullptr;
    FILE* errors_ = nullptr;
    FILE* warnings_ = nullptr;
    FILE* dump_ = nullptr;
    std::vector<std::string> values_;
};

// ---- layouts ----

struct LayoutCase {
    const char* name;
    bool staff;
    std::function<void(engine::RunSettings&)> setup;
    uint32_t rule;  // 0: the field passes
    std::string expected;
};

TEST_F(Dispatch, EveryLayoutCharacterForCharacter) {
    const std::string id = pad(kStaff, 16);
    const std::string cont = pad("CONT-0042", 20);
    const std::string tail = std::string(24, ' ') + "\n";  // two spacers and two fillers
    const std::string fixed_tail = pad(kInstText, 500) + "\n";
    const std::vector<LayoutCase> cases = {
        {"plain", false, [](auto&) {}, 31546,
         "00000007 " + id + " 002 INSTID   031546 0099  <0001>" + tail},
        {"verbose without a breach", false, [](auto& s) { s.verbose = 1; }, 0,
         "00000007 " + id + " 002 INSTID   000000 0000  <0001>" + tail},
        {"database", false, [](auto& s) { s.database_format = 1; }, 31546,
         "00000007 " + id + " 002 INSTID   031546 0099  <" + std::string(96, ' ') + "0001>" + tail},
        {"raw", false, [](auto& s) { s.raw_output = 1; }, 31546,
         "00000007 " + id + " 42 002 INSTID   031546 0099  <0001>" + std::string(10, ' ') + "\n"},
        {"fixed, contract", false, [](auto& s) { s.output_format = 3; }, 31546,
         "00000007 " + id + " " + cont + " 002 INSTID   031546 0099 " + pad("<0001>", 40) + " " +
             fixed_tail},
        {"comma, contract", false, [](auto& s) { s.output_format = 1; }, 31546,
         "00000007,\"1234567890123\",CONT-0042,002,INSTID,031546,0099,\"<0001>\",\"" +
             std::string(kInstText) + "\"\n"},
        {"-ut is plain", false, [](auto& s) { s.output_format = 2; }, 31546,
         "00000007 " + id + " 002 INSTID   031546 0099  <0001>" + tail},
        {"staff plain", true, [](auto&) {}, 33000,
         "00000007 " + id + " 002 INSTID   033000 0099  <0001>" + tail},
        {"staff fixed", true, [](auto& s) { s.output_format = 3; }, 33000,
         "00000007 " + id + " 002 INSTID   033000 0099 " + pad("<0001>", 40) + " " + fixed_tail},
        {"staff comma", true, [](auto& s) { s.output_format = 1; }, 33000,
         "00000007,\"1234567890123\",002,INSTID,033000,0099,\"<0001>\",\"" +
             std::string(kInstText) + "\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.staff ? kStaffDef : contract::record());
        c.setup(state().settings);
        std::vector<Raise> raises;
        if (c.rule) raises.push_back({c.rule, 99, kInstText});
        EXPECT_EQ(run(kInstid, raises), c.rule);
        EXPECT_EQ(contents(out_), c.expected);
    }
}

TEST_F(Dispatch, DataIsCutTo127Characters) {
    set_value(kConfte, std::string(200, 'D'));
    run(kConfte, {{31560, 99, "x"}});
    EXPECT_NE(contents(out_).find("<" + std::string(127, 'D') + ">"), std::string::npos);
    EXPECT_EQ(contents(out_).find(std::string(128, 'D')), std::string::npos);
}

TEST(ShownData, KeepsAtMost41Characters) {
    const struct {
        size_t length;
        std::string expected;
    } cases[] = {
        {0, "<>"},
        {41, "<" + std::string(41, 'a') + ">"},
        {42, "<" + std::string(41, 'a') + "...>"},
        {45, "<" + std::string(41, 'a') + "...>"},
        {127, "<" + std::string(41, 'a') + "...>"},
    };
    for (const auto& c : cases) {
        char shown[engine::kShownDataSize];
        engine::make_shown_data(std::string(c.length, 'a').c_str(), shown);
        EXPECT_EQ(shown, c.expected) << c.length;
    }
}

TEST_F(Dispatch, FixedLayoutShowsLongDataCut) {
    state().settings.output_format = 3;
    set_value(kConfte, std::string(45, 'x'));
    run(kConfte, {{31560, 99, "x"}});
    EXPECT_NE(contents(out_).find(" <" + std::string(41, 'x') + "...> "), std::string::npos);
}

// ---- which breaches are written and counted ----

struct CountCase {
    const char* name;
    std::function<void(engine::RunSettings&)> setup;
    uint32_t rule, severity;
    bool written;
    uint32_t returned, errors, warnings;
};

TEST_F(Dispatch, WarningLevelDecidesWritingAndCounting) {
    const std::vector<CountCase> cases = {
        {"warning, default level", [](auto&) {}, 33613, 9, false, 0, 0, 0},
        {"warning, -w9", [](auto& s) { s.warning_level = 9; }, 33613, 9, true, 0, 0, 1},
        {"warning, -w0", [](auto& s) { s.warning_level = 0; }, 33613, 9, true, 0, 0, 1},
        {"warning, -w9 -h", [](auto& s) { s.warning_level = 9, s.database_format = 1; }, 33613, 9,
         false, 0, 0, 1},
        {"warning, -w0 -h", [](auto& s) { s.warning_level = 0, s.database_format = 1; }, 33613, 9,
         true, 0, 0, 1},
        {"warning, -w9 -r", [](auto& s) { s.warning_level = 9, s.raw_output = 1; }, 33613, 9, true,
         0, 0, 1},
        {"warning, -w9 -uf", [](auto& s) { s.warning_level = 9, s.output_format = 3; }, 33613, 9,
         true, 0, 0, 1},
        {"error, default level", [](auto&) {}, 31617, 99, true, 31617, 1, 0},
        {"error, -w100", [](auto& s) { s.warning_level = 100; }, 31617, 99, false, 31617, 1, 0},
        {"error, -w99 -h", [](auto& s) { s.warning_level = 99, s.database_format = 1; }, 31617, 99,
         false, 31617, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(contract::record());
        c.setup(state().settings);
        EXPECT_EQ(run(kSpoint, {{c.rule, c.severity, "t"}}), c.returned);
        EXPECT_EQ(!contents(out_).empty(), c.written);
        EXPECT_EQ(state().error_count, c.errors);
        EXPECT_EQ(state().warning_count, c.warnings);
        EXPECT_EQ(rule_row(c.rule).hits, 1u);
        EXPECT_EQ(rule_row(c.rule).severity, c.severity);
        EXPECT_EQ(state().last_result, c.returned);
    }
}

TEST_F(Dispatch, PassingFieldWritesAndCountsNothing) {
    EXPECT_EQ(run(kInstid, {}), 0u);
    EXPECT_EQ(contents(out_), "");
    EXPECT_EQ(state().error_count + state().warning_count, 0u);
}

TEST_F(Dispatch, IgnoredAndListedFieldsAreSkipped) {
    const struct {
        int ignore, only_listed;
        bool validated;
    } cases[] = {{0, 0, true}, {1, 0, false}, {0, 1, false}, {1, 1, true}};
    for (const auto& c : cases) {
        start(contract::record());
        state().fields[kInstid].ignore = c.ignore;
        state().settings.only_listed_fields = c.only_listed;
        EXPECT_EQ(run(kInstid, {{31546, 99, "t"}}), c.validated ? 31546u : 0u)
            << c.ignore << c.only_listed;
        EXPECT_EQ(state().error_count, c.validated ? 1u : 0u);
        EXPECT_EQ(contents(out_).empty(), !c.validated);
    }
}

TEST_F(Dispatch, IgnoredRuleLetsTheValidatorGoOn) {
    auto& set = state().settings;
    set.ignore_rules[0] = 31547;
    set.ignore_rules[1] = 31546;
    set.ignore_count = 2;
    EXPECT_EQ(engine::rule_ignored(31546), 1);
    EXPECT_EQ(engine::rule_ignored(31548), 0);
    EXPECT_EQ(run(kInstid, {{31546, 99, "first"}, {31620, 99, "second"}}), 31620u);
    EXPECT_STREQ(state().explanation, "second");
    EXPECT_EQ(rule_row(31546).hits, 0u);
    EXPECT_EQ(rule_row(31620).hits, 1u);

    // Every rule ignored: nothing raised, nothing written.
    set.ignore_rules[2] = 31620;
    set.ignore_count = 3;
    state().current_severity = 99;
    EXPECT_EQ(engine::raise_rule(31620, 99, "x"), 0u);
    EXPECT_EQ(state().current_severity, 99u);  // raise_rule leaves it alone
    std::string before = contents(out_);
    EXPECT_EQ(run(kInstid, {{31546, 99, "a"}, {31620, 99, "b"}}), 0u);
    EXPECT_EQ(contents(out_), before);
}

TEST(RuleIgnored, EmptyListIgnoresNothing) {
    engine::begin_run(contract::record());
    EXPECT_EQ(engine::rule_ignored(0), 0);
    EXPECT_EQ(engine::rule_ignored(31546), 0);
}

TEST_F(Dispatch, ExplanationIsCutTo511Characters) {
    std::string text(600, 'e');
    EXPECT_EQ(engine::raise_rule(31546, 99, text.c_str()), 31546u);
    EXPECT_EQ(std::strlen(state().explanation), 511u);
    EXPECT_EQ(state().current_severity, 99u);
}

TEST_F(Dispatch, RuleMissingFromCatalogueCountsOnlyInTheTotals) {
    state().settings.warning_level = 0;
    EXPECT_EQ(run(kInstid, {{99999, 99, "x"}}), 99999u);
    EXPECT_EQ(run(kInstid, {{99998, 9, "x"}}), 0u);
    EXPECT_EQ(state().error_count, 1u);
    EXPECT_EQ(state().warning_count, 1u);
    for (const auto& r : state().rules) EXPECT_EQ(r.hits, 0u) << r.rule;
}

// ---- batch mode ----

TEST_F(Dispatch, BatchWritesMachineLinesAndSplitsErrorsFromWarnings) {
    batch(1000);
    run(kSpoint, {{33613, 9, "warn"}});
    run(kInstid, {{31546, 99, kInstText}});
    run(kInstid, {});
    const std::string id = pad(kStaff, 16);
    EXPECT_EQ(contents(out_),
              "00000000042" "00000000007" + id + "016SPOINT  0336130009" + std::string(40, ' ') +
                  "\n" "00000000042" "00000000007" + id + "002INSTID  0315460099" +
                  pad("0001", 40) + "\n");
    const std::string cont = pad("CONT-0042", 20);
    EXPECT_EQ(contents(warnings_), "00000007 " + id + " " + cont +
                                       " 016 SPOINT   033613 0009  <>" + std::string(24, ' ') + "\n");
    EXPECT_EQ(contents(errors_), "00000007 " + id + " " + cont +
                                     " 002 INSTID   031546 0099  <0001>" + std::string(24, ' ') +
                                     "\n");
    // Batch mode counts every warning, whatever the level.
    EXPECT_EQ(state().warning_count, 1u);
    EXPECT_EQ(state().error_count, 1u);
}

TEST_F(Dispatch, BatchWarningLimitNoticeComesOnceAtTheNextBreach) {
    batch(2);
    for (int k = 0; k < 2; ++k) run(kSpoint, {{33613, 9, "warn"}});
    EXPECT_EQ(contents(warnings_).find("No of Warnings"), std::string::npos);
    run(kInstid, {{31546, 99, "err"}});  // any breach brings the notice
    run(kSpoint, {{33613, 9, "warn"}});
    run(kSpoint, {{33613, 9, "warn"}});

    std::string w = contents(warnings_);
    size_t notice = w.find("\nNo of Warnings has reached 2\n ");
    ASSERT_NE(notice, std::string::npos);
    EXPECT_EQ(w.size(), notice + std::strlen("\nNo of Warnings has reached 2\n "));
    size_t lines = 0;
    for (size_t p = w.find("033613"); p != std::string::npos; p = w.find("033613", p + 1)) ++lines;
    EXPECT_EQ(lines, 2u);
    EXPECT_NE(contents(errors_).find("031546"), std::string::npos);

    std::string machine = contents(out_);
    EXPECT_EQ(std::count(machine.begin(), machine.end(), '\n'), 5);
    EXPECT_EQ(state().warning_count, 4u);
    EXPECT_EQ(rule_row(33613).hits, 4u);
}

TEST_F(Dispatch, BatchStaffLinesCarryNoContractIdentifier) {
    start(kStaffDef);
    batch(1000);
    run(kInstid, {{33000, 99, "err"}});
    EXPECT_EQ(contents(errors_), "00000007 " + pad(kStaff, 16) + " 002 INSTID   033000 0099  <0001>" +
                                     std::string(24, ' ') + "\n");
}

// ---- field dump ----

TEST_F(Dispatch, DumpMasksErrorsAndKeepsWarnings) {
    batch(1000);
    auto dump_of = [&](uint32_t index, std::vector<Raise> raises) {
        std::fflush(dump_);
        long at = std::ftell(dump_);
        run(index, std::move(raises));
        EXPECT_EQ(engine::dump_field(), 1);
        std::string all = contents(dump_);
        std::fseek(dump_, 0, SEEK_END);
        return all.substr(static_cast<size_t>(at));
    };
    EXPECT_EQ(dump_of(kInstid, {{31546, 99, "err"}}), "$$$$");
    EXPECT_EQ(dump_of(kInstid, {}), "0001");
    EXPECT_EQ(dump_of(kConfte, {}), "0.5  ");
    EXPECT_EQ(dump_of(kSpoint, {{33613, 9, "warn"}}), "   ");

    state().fields[kConfte].g5_output = 0;
    EXPECT_EQ(dump_of(kConfte, {}), "0.5  ");
    state().settings.g5 = 1;
    EXPECT_EQ(dump_of(kConfte, {}), "#####");
    state().settings.g5 = 0;

    state().fields[kStartcon].type = 3;
    const struct {
        const char* value;
        const char* shown;
    } dates[] = {{"20080201", "01/02/2008"}, {"99999999", "31/12/9999"}, {"2008", "          "}};
    for (const auto& d : dates) {
        set_value(kStartcon, d.value);
        EXPECT_EQ(dump_of(kStartcon, {}), d.shown) << d.value;
    }
}

int32_t never_applies(int32_t) { return 0; }

TEST_F(Dispatch, DumpHidesFieldsThatDoNotApplyToAVariantRecord) {
    batch(1000);
    state().fields[kConfte].condition = never_applies;
    run(kConfte, {});
    engine::dump_field();
    set_value(0, "93942");
    run(kConfte, {});
    engine::dump_field();
    EXPECT_EQ(contents(dump_), "0.5  #####");
}

// ---- whole runs of both programs, compared with stored outputs ----

struct GoldenRun {
    const char* name;
    bool staff;
    std::vector<std::string> args;
    const char* data = nullptr;  // default: the program's .csv file
};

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
    GTEST_SKIP() << "staff program not built";
#else
    namespace fs = std::filesystem;
    const fs::path golden = fs::path(TESTS_DIR) / "golden" / "dispatch";
    const bool update = std::getenv("DISPATCH_GOLDEN_UPDATE") != nullptr;
    for (const GoldenRun& g : kGoldenRuns) {
        SCOPED_TRACE(g.name);
        testsupport::ScratchDir dir;
        const std::string code = g.staff ? "93041" : "93042";
        for (const char* f : {"va.csv", "rl.csv"}) dir.copy_data(code + f);
        dir.copy_data("subjcode.csv");
        dir.copy_data("postcode.csv");
        fs::copy_file(fs::path(BUILT_DATA_DIR) / (code + ".bin"), dir / (code + ".bin"));
        const std::string data = g.data ? g.data : g.staff ? "staff.csv" : "contract.csv";
        dir.write(data, testsupport::read_file(golden / data));

        std::vector<std::string> args = {code, data};
        args.insert(args.end(), g.args.begin(), g.args.end());
        auto r = dir.run(g.staff ? STAFF_PROGRAM : CONTRACT_PROGRAM, args);
        EXPECT_EQ(r.status, 0);  // every data file holds errors

        std::vector<std::pair<std::string, std::string>> outputs;  // produced, stored
        const std::string base = std::string(g.name) + ".";
        if (std::string(g.args.empty() ? "" : g.args[0]).rfind("-f", 0) == 0) {
            outputs = {{"00000042.ERRORS", base + "errors"},
                       {"00000042.WARNINGS", base + "warnings"},
                       {"00000042.SUMMARY", base + "summary"},
                       {"dump.txt", base + "dump"}};
            dir.write(".machine", r.err);
            outputs.push_back({".machine", base + "machine"});
        } else {
            outputs = {{code + ".err", base + "err"}};
        }
        for (const auto& [produced, stored] : outputs) {
            ASSERT_TRUE(dir.exists(produced)) << produced;
            if (update) testsupport::write_file(golden / stored, dir.read(produced));
            EXPECT_EQ(dir.read(produced), testsupport::read_file(golden / stored)) << stored;
        }
    }
#endif
}

}  // namespace
