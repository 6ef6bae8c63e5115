// Each contract rule through the real program: a table of records per field
// group, each record a valid baseline with a few fields changed.
#include "contract_cases.hpp"

namespace contract_test {
namespace {

// The table supplies both its records and the switches they are run with, because which rules a
// record raises can depend on the switches.
TEST(ContractRules, Identity) {
    expect_cases(identity_table().cases, identity_table().args);
}
TEST(ContractRules, England) {
    expect_cases(england_table().cases, england_table().args);
}
TEST(ContractRules, ScotlandAndNorthernIreland) {
    // The flag selects the table as well as its switches, so the two passes are separate runs with
    // separately expected rules.
    for (const char* flag : {"-g2", "-g4"}) expect_cases(country_table(flag).cases, country_table(flag).args);
}
TEST(ContractRules, VacantContractRecords) {
    expect_cases(vacant_table().cases, vacant_table().args);
}
TEST(ContractRules, IgnoredStaffidFormat) {
    expect_cases(ignored_staffid_table().cases, ignored_staffid_table().args);
}
TEST(ContractRules, TermsAndGrade) {
    expect_cases(terms_table().cases, terms_table().args);
}
TEST(ContractRules, Wales) {
    expect_cases(wales_table().cases, wales_table().args);
}
TEST(ContractRules, WalesAndEngland) {
    expect_cases(wales_and_england_table().cases, wales_and_england_table().args);
}
TEST(ContractRules, PayAndNhs) {
    expect_cases(pay_table().cases, pay_table().args);
}
TEST(ContractRules, Dates) {
    expect_cases(dates_table().cases, dates_table().args);
}
TEST(ContractRules, IgnoredDateFormats) {
    expect_cases(ignored_dates_table().cases, ignored_dates_table().args);
}
TEST(ContractRules, ActivitiesAndCostCentres) {
    expect_cases(activity_table().cases, activity_table().args);
}
TEST(ContractRules, IgnoredProportionFormat) {
    expect_cases(ignored_proportion_table().cases, ignored_proportion_table().args);
}
TEST(ContractRules, FixedLength) {
    // The trailing true reaches run_records as its fixed argument; the other tables leave it at
    // false.
    expect_cases(fixed_table().cases, fixed_table().args, true);
}

// Every catalogue rule is raised by at least one record above.
TEST(ContractRules, EveryCatalogueRuleIsRaised) {
    // The tables are run again here instead of collecting from the tests above, so this test still
    // holds when run alone or in another order.
    std::set<uint32_t> raised;
    for (const Table& t : all_tables()) {
        // A new ContractRun for each table gives it a scratch directory of its own.
        ContractRun run;
        for (const auto& rules : run.run(t.cases, t.args, t.fixed)) raised.insert(rules.begin(), rules.end());
    }
    const engine::RecordDef& def = contract::record();
    // The catalogue becomes a set, so a rule listed in several rows counts once. Comparing whole
    // sets fails both for a catalogue rule that no case raises and for a raised rule the catalogue
    // lacks.
    std::set<uint32_t> catalogue;
    for (uint32_t i = 0; i < def.rule_count; ++i) catalogue.insert(def.rules[i].rule);
    EXPECT_EQ(show(raised), show(catalogue));
}

}  // namespace
}  // namespace contract_test
