// The pass tests against the exact validators: a field the pass test lets
// through must raise nothing on the exact path, over generated records
// (valid and in breach, comma-separated and fixed-length), the records of
// every rule case, single fields set to awkward values, and every country
// and -j setting that changes what the validators do.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "check/dispatch.hpp"
#include "contract_cases.hpp"
#include "contract_record.hpp"
#include "engine_fixture.hpp"
#include "reference/code_loaders.hpp"
#include "staff_record.hpp"
#include "staff_support.hpp"
#include "test_support.hpp"

namespace {

using testsupport::ScratchDir;

struct Country {
    const char* name;
    bool england, scotland, wales, northern_ireland;
};
const Country kCountries[] = {{"none", false, false, false, false},     {"England", true, false, false, false},
                              {"Scotland", false, true, false, false},  {"Wales", false, false, true, false},
                              {"N. Ireland", false, false, false, true}, {"all", true, true, true, true}};

// One program's run over the shipped reference data, in a scratch folder.
class PassRun {
public:
    explicit PassRun(const engine::RecordDef& def) {
        testsupport::lay_out_run_folder(dir_.path(), def.record_code);
        run_ = std::make_unique<enginetest::TestRun>(def);
        engine::load_postcodes(run_->run());
        engine::load_subject_codes(run_->run());
        engine::load_valid_entries(run_->run());
    }

    const ScratchDir& dir() const { return dir_; }
    engine::RunSettings& settings() { return run_->settings(); }

    // Every line of text under every country; the first disagreement is
    // reported with its line and field.
    void expect_agreement(const std::string& lines, const std::vector<int32_t>& ignored = {}) {
        for (const Country& c : kCountries) {
            engine::RunSettings& s = settings();
            s.england = c.england, s.scotland = c.scotland, s.wales = c.wales, s.northern_ireland = c.northern_ireland;
            s.ignored_rules = ignored;
            std::istringstream in(lines);
            std::string line;
            for (unsigned long n = 1; std::getline(in, line); ++n) {
                run_->load(line, n);
                const uint32_t field = engine::pass_disagreement(run_->line());
                ASSERT_EQ(field, engine::kNoField) << "field " << run_->def().fields[field].name << " of line " << n
                                                   << " (" << c.name << "): " << line;
            }
        }
    }

    // The fields of a line the pass test leaves to the exact path.
    uint64_t left(const std::string& line) {
        run_->load(line, 1);
        return engine::fields_left_by_pass_test(run_->line());
    }

private:
    ScratchDir dir_;
    testsupport::InDirectory in_dir_{dir_.path()};
    std::unique_ptr<enginetest::TestRun> run_;
};

std::string generated(const ScratchDir& dir, const char* program, const char* percent, bool fixed) {
    std::vector<std::string> gen{"datagen", program, "1500", "gen.dat", "--seed", "21", "--breach-percent", percent};
    if (fixed) gen.push_back("--fixed");
    EXPECT_EQ(dir.run(DATAGEN_PROGRAM, gen).status, 0);
    return dir.read("gen.dat");
}

// Values that sit on the edges of the checks: empty, blank, short and long,
// the placeholders, digits that are and are not in a range, dates on and
// off the census date, and bytes outside the printable range.
const char* const kAwkward[] = {"",         " ",         "X",        "XX",         "XXX",       "XXXX",
                                "XXXXX",    "XXXXXXX",   "0",        "00",         "01",        "1",
                                "3",        "5",         "09",       "10",         "21",        "29",
                                "2A",       " 2A",       "2A ",      "000.0",      "000.1",     "100.0",
                                "100.1",    "050.0",     "33.3",     "99.9e1",     "-1",        "0000000",
                                "0001000",  "0300000",   "0300001",  "0000999",    "99991231",  "99999999",
                                "20080731", "20080801",  "20070731", "19920801",   "19170731",  "19010101",
                                "20000229", "20010229",  "1/1/2000", "31-12-9999", "I04",       "C22",
                                "C33",      "F51",       "93042",    "93142",      "93942",     "93041",
                                "A",        "\x7f",      "\xe9",     "ABCDEFGHIJKLMNOPQRSTU", "0710110000019",
                                "XX10110000019", "0000000000000"};

std::vector<std::string> awkward_lines(const recordcases::Program& program) {
    std::vector<std::string> lines;
    const std::vector<std::string>& base = program.baseline;
    for (size_t field = 0; field < base.size(); ++field)
        for (const char* value : kAwkward) {
            std::vector<std::string> r = base;
            r[field] = value;
            lines.push_back(recordcases::csv_line(r));
        }
    // A field longer than field_text shows.
    std::vector<std::string> r = base;
    r[1] = std::string(1100, 'A');
    lines.push_back(recordcases::csv_line(r));
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

struct ProgramCase {
    const char* code;
    const engine::RecordDef& (*def)();
    const recordcases::Program& (*program)();
};
const ProgramCase kPrograms[] = {{"93042", contract::record, contract_test::contract_program},
                                 {"93041", staff::record, stafftest::staff_program}};

TEST(PassTest, AgreesWithTheExactValidatorsOnGeneratedRecords) {
    for (const ProgramCase& p : kPrograms) {
        PassRun run(p.def());
        for (const char* percent : {"0", "30", "100"}) {
            SCOPED_TRACE(std::string(p.code) + " comma, breaches " + percent + "%");
            run.expect_agreement(generated(run.dir(), p.code, percent, false));
        }
        run.settings().input_format = engine::InputFormat::fixed;
        SCOPED_TRACE(std::string(p.code) + " fixed-length");
        run.expect_agreement(generated(run.dir(), p.code, "30", true));
    }
}

TEST(PassTest, AgreesWithTheExactValidatorsOnAwkwardFields) {
    for (const ProgramCase& p : kPrograms) {
        SCOPED_TRACE(p.code);
        PassRun run(p.def());
        const std::string lines = joined(awkward_lines(p.program()));
        run.expect_agreement(lines);
        // An ignored rule lets a validator go on to its later checks.
        std::vector<int32_t> every_rule;
        for (uint32_t k = 0; k < p.def().rule_count; ++k) every_rule.push_back(static_cast<int32_t>(p.def().rules[k].rule));
        run.expect_agreement(lines, every_rule);
    }
}

TEST(PassTest, AgreesWithTheExactValidatorsOnEveryRuleCase) {
    PassRun run(contract::record());
    std::vector<std::string> lines;
    for (const contract_test::Table& t : contract_test::all_tables())
        for (const contract_test::Case& c : t.cases) {
            std::vector<std::string> r = contract_test::contract_program().baseline;
            for (const auto& [field, value] : c.set) r[field] = value;
            lines.push_back(recordcases::csv_line(r));
        }
    run.expect_agreement(joined(lines));
}

// The pass test is of use only if valid records pass it whole.
TEST(PassTest, LeavesNoFieldOfAValidRecord) {
    for (const ProgramCase& p : kPrograms) {
        PassRun run(p.def());
        EXPECT_EQ(run.left(recordcases::csv_line(p.program().baseline)), 0u) << p.code;
    }
}

}  // namespace
