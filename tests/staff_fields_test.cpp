// Every staff rule through the real program: one record per case, built from
// a valid baseline with a few fields overridden, many cases per run.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "staff_record.hpp"
#include "staff_support.hpp"

using namespace stafftest;

namespace {

// set lists only the fields that differ from the baseline, so an empty set is the baseline itself.
// name serves only to identify the case in a failure message.
struct Case {
    const char* name;
    Overrides set;
    std::vector<unsigned> rules;  // raised on the record, in field order
};

// The switches hold for a whole run of the program, so cases that need another country or other
// ignored rules belong in a group of their own.
struct Group {
    std::vector<std::string> switches;
    std::vector<Case> cases;
};

// Runs the cases of one group, one record per line, and compares each line's
// rules with the expected ones.
void check_group(const Group& g, bool fixed = false) {
    StaffDir dir;
    std::vector<Overrides> records;
    for (const Case& c : g.cases) records.push_back(c.set);
    // One run validates the whole group. Breaches are matched to cases by position, so records
    // must be handed over in the order of g.cases and the result must hold one list per record, an
    // empty one for a record without breaches.
    const auto breaches = dir.run_records(records, g.switches, fixed);
    for (std::size_t i = 0; i < g.cases.size(); ++i) {
        std::vector<unsigned> raised;
        for (const recordcases::Breach& b : breaches[i]) {
            raised.push_back(b.rule);
            EXPECT_EQ(b.severity, 99u);
        }
        // Compares the complete list, so a missing rule, an extra one, a repeated one or a
        // different order each fail the case.
        EXPECT_EQ(raised, g.cases[i].rules) << "case " << g.cases[i].name;
    }
}

// No country switch is given, so ETHNIC 13 and 14 both pass here, though country groups below
// refuse one or both. Many cases sit on either side of a limit. DATELEFT is accepted from 20060731
// to 20080731, while 20060730 and 20080801 raise 33593. DATEFHEI must lie after BIRTHDTE, which is
// 19650412 in the baseline: the same day raises 33580 and 19650413 passes. With BIRTHDTE open at
// 99991231 that comparison is left out, so even 19500101 passes.
const Group kNoCountry = {
    {},
    {
        {"baseline", {}, {}},
        {"RECID other type", {{RECID, "93042"}}, {33603}},
        {"RECID short", {{RECID, "9304"}}, {33603}},
        {"RECID trailing blank", {{RECID, "93041 "}}, {33603}},
        {"INSTID unknown", {{INSTID, "9999"}}, {33604}},
        {"INSTID short", {{INSTID, "011"}}, {33604}},
        {"STAFFID plain", {{STAFFID, "0000011234568"}}, {}},
        {"STAFFID XX", {{STAFFID, "XX00011234568"}}, {}},
        {"STAFFID 1X", {{STAFFID, "1X00011234568"}}, {33560}},
        {"STAFFID X0", {{STAFFID, "X000011234568"}}, {33560}},
        {"STAFFID historic", {{STAFFID, "0010011234561"}}, {}},
        {"STAFFID 1000 not historic", {{STAFFID, "0010001234564"}}, {33605}},
        {"STAFFID all zeroes", {{STAFFID, "0000000000000"}}, {33610}},
        {"STAFFID letters 7-12", {{STAFFID, "00000112345AB"}}, {33606}},
        {"STAFFID 12 chars", {{STAFFID, "000001123456"}}, {33559}},
        {"STAFFID 14 chars", {{STAFFID, "00000112345680"}}, {33559}},
        {"STAFFID check digit", {{STAFFID, "0000011234567"}}, {33607}},
        {"STAFFID empty", {{STAFFID, ""}}, {33559}},
        {"BIRTHDTE open", {{BIRTHDTE, "99991231"}}, {}},
        {"BIRTHDTE 19010101", {{BIRTHDTE, "19010101"}}, {}},
        {"BIRTHDTE 19920731", {{BIRTHDTE, "19920731"}}, {}},
        {"BIRTHDTE 19920801", {{BIRTHDTE, "19920801"}}, {33563}},
        {"BIRTHDTE 19170731", {{BIRTHDTE, "19170731"}}, {33564}},
        {"BIRTHDTE 19170801", {{BIRTHDTE, "19170801"}}, {}},
        // Not a date, and its number lies after DATEFHEI's.
        {"BIRTHDTE 20000230", {{BIRTHDTE, "20000230"}}, {33562, 33580}},
        {"BIRTHDTE open with slashes", {{BIRTHDTE, "31/12/9999"}}, {}},
        {"BIRTHDTE other date with slashes", {{BIRTHDTE, "31/12/1960"}}, {33562}},
        {"BIRTHDTE eight nines", {{BIRTHDTE, "99999999"}}, {33563, 33580}},
        {"GENDER unknown", {{GENDER, "3"}}, {33565}},
        {"GENDER empty", {{GENDER, ""}}, {33565}},
        {"NATION other", {{NATION, "0372"}}, {}},
        {"NATION listed home nation", {{NATION, "5826"}}, {33566}},
        {"NATION home nation 8826", {{NATION, "8826"}}, {33566}},
        {"NATION unknown", {{NATION, "1234"}}, {33566}},
        {"ETHNIC 13", {{ETHNIC, "13"}}, {}},
        {"ETHNIC 14", {{ETHNIC, "14"}}, {}},
        {"ETHNIC unknown", {{ETHNIC, "7"}}, {33567}},
        {"NATID1 unknown", {{NATID1, "Q"}}, {33570}},
        {"NATID1 X with NATID2 B", {{NATID2, "B"}}, {33572, 33575}},
        {"NATID2 B", {{NATID1, "W"}, {NATID2, "B"}}, {33575}},
        {"NATID2 unknown", {{NATID2, "Q"}}, {33574}},
        {"DISABLED unknown", {{DISABLED, "Z"}}, {33577}},
        {"DATEFHEI last day", {{DATEFHEI, "20080731"}}, {}},
        {"DATEFHEI after year end", {{DATEFHEI, "20080801"}}, {33579}},
        {"DATEFHEI open", {{DATEFHEI, "99991231"}}, {}},
        {"DATEFHEI open with slashes", {{DATEFHEI, "31/12/9999"}}, {}},
        {"DATEFHEI on BIRTHDTE", {{DATEFHEI, "19650412"}}, {33580}},
        {"DATEFHEI day after BIRTHDTE", {{DATEFHEI, "19650413"}}, {}},
        {"DATEFHEI with open BIRTHDTE", {{BIRTHDTE, "99991231"}, {DATEFHEI, "19500101"}}, {}},
        {"DATEFHEI dashes", {{DATEFHEI, "2008-01-01"}}, {33578}},
        {"DATEFHEI seven digits", {{DATEFHEI, "1995091"}}, {33578}},
        {"PREVEMP 05 with institution", {{PREVHEI, "1011"}}, {33601, 33602}},
        {"PREVEMP 01 with institution", {{PREVEMP, "01"}, {PREVHEI, "1011"}}, {}},
        {"PREVEMP 21 with institution", {{PREVEMP, "21"}, {PREVHEI, "1011"}}, {}},
        {"PREVEMP unknown", {{PREVEMP, "00"}}, {33581}},
        {"PREVEMP XX", {{PREVEMP, "XX"}}, {}},
        {"PREVHEI 4001 unlisted", {{PREVEMP, "01"}, {PREVHEI, "4001"}}, {}},
        {"PREVHEI unknown", {{PREVEMP, "01"}, {PREVHEI, "9999"}}, {33582}},
        {"PREVHEI XXXX after 99", {{PREVEMP, "99"}}, {}},
        {"HQHELD unknown", {{HQHELD, "55"}}, {33583}},
        {"HQHELD 31 with discipline", {{HQHELD, "31"}}, {33585}},
        {"HQHELD 99 without discipline", {{HQHELD, "99"}, {ACCDIS1, "XXXX"}}, {}},
        {"HQHELD XX with two disciplines", {{HQHELD, "XX"}, {ACCDIS2, "G100"}}, {33585, 33588}},
        {"ACCDIS1 XXXX", {{ACCDIS1, "XXXX"}}, {}},
        {"ACCDIS1 unknown", {{ACCDIS1, "Z999"}}, {33584}},
        {"ACCDIS1 lower case", {{ACCDIS1, "f300"}}, {33584}},
        {"ACCDIS2 second subject", {{ACCDIS2, "G100"}}, {}},
        {"ACCDIS2 without ACCDIS1", {{ACCDIS1, "XXXX"}, {ACCDIS2, "G100"}}, {33587}},
        {"ACCDIS2 unknown", {{ACCDIS2, "Z999"}}, {33586}},
        {"REGBODY unknown", {{REGBODY, "77"}}, {33589}},
        {"ABLWELSH speaker", {{ABLWELSH, "1"}}, {}},
        {"ABLWELSH unknown", {{ABLWELSH, "7"}}, {33590}},
        {"DATELEFT first day", {{DATELEFT, "20060731"}, {LEDEST, "05"}}, {}},
        {"DATELEFT last day", {{DATELEFT, "20080731"}, {LEDEST, "05"}}, {}},
        {"DATELEFT before year", {{DATELEFT, "20060730"}, {LEDEST, "05"}}, {33593}},
        {"DATELEFT after year", {{DATELEFT, "20080801"}, {LEDEST, "05"}}, {33593}},
        {"DATELEFT open for leaver 05", {{LEDEST, "05"}}, {33594}},
        {"DATELEFT open for leaver 21", {{LEDEST, "21"}}, {33594}},
        {"DATELEFT open for leaver 22", {{LEDEST, "22"}}, {33594}},
        {"DATELEFT open for leaver 31", {{LEDEST, "31"}}, {33594}},
        {"DATELEFT open for leaver 99", {{LEDEST, "99"}}, {33594}},
        {"DATELEFT open LEDEST 16", {{LEDEST, "16"}}, {}},
        {"DATELEFT open LEDEST 20", {{LEDEST, "20"}}, {}},
        // A one-digit LEDEST is no leaving destination, only a bad code.
        {"DATELEFT open LEDEST 5", {{LEDEST, "5"}}, {33596}},
        {"DATELEFT open with slashes", {{DATELEFT, "31/12/9999"}}, {33592}},
        {"DATELEFT before DATEFHEI", {{DATEFHEI, "20070102"}, {DATELEFT, "20070101"}, {LEDEST, "05"}}, {33595}},
        {"DATELEFT on DATEFHEI", {{DATEFHEI, "20070102"}, {DATELEFT, "20070102"}, {LEDEST, "05"}}, {}},
        {"DATELEFT with open DATEFHEI", {{DATEFHEI, "99991231"}, {DATELEFT, "20070101"}, {LEDEST, "05"}}, {}},
        {"RESACT not active", {{RESACT, "3"}, {UOA, "XXX"}}, {}},
        {"RESACT unknown", {{RESACT, "7"}}, {33597}},
        {"UOA XXX for RESACT 1", {{UOA, "XXX"}}, {33599}},
        {"UOA XXX for RESACT 2", {{RESACT, "2"}, {UOA, "XXX"}}, {33599}},
        {"UOA 05A", {{UOA, "05A"}}, {}},
        {"UOA 99Z", {{UOA, "99Z"}}, {}},
        {"UOA bad letter", {{UOA, "05D"}}, {33598}},
        {"UOA unlisted unit", {{UOA, "68A"}}, {33598}},
        {"UOA one digit", {{UOA, "5A"}}, {33598}},
        {"UOA no letter", {{UOA, "05"}}, {33598}},
        {"TOTSAL zero-padded", {{TOTSAL, "0009999"}}, {33600}},
        {"TOTSAL empty", {{TOTSAL, ""}}, {33600}},
        {"TOTSAL trailing blank", {{TOTSAL, "9999999 "}}, {33600}},
    }};

// The baseline still passes because its NATID1 and ABLWELSH are already X, the value demanded
// here. ETHNIC 13 now raises 33568 and ABLWELSH 1 raises 33591, both of which pass without a
// country.
const Group kEngland = {{"-g1"},
                        {
                            {"baseline", {}, {}},
                            {"ETHNIC 13", {{ETHNIC, "13"}}, {33568}},
                            {"NATID1 must be X", {{NATID1, "B"}}, {33573}},
                            {"ABLWELSH must be X", {{ABLWELSH, "1"}}, {33591}},
                        }};

// ETHNIC works the other way round from Northern Ireland: 13 is accepted and 14 raises 33569.
const Group kScotland = {{"-g2"},
                         {
                             {"baseline", {}, {}},
                             {"ETHNIC 13", {{ETHNIC, "13"}}, {}},
                             {"ETHNIC 14", {{ETHNIC, "14"}}, {33569}},
                             {"ABLWELSH must be X", {{ABLWELSH, "1"}}, {33591}},
                         }};

// The plain baseline fails here, because its NATID1 of X raises 33571. The other cases therefore
// override NATID1 as well; without that, 33571 would join their expected rules. NATID2 may be
// given after W but not after R. Both ETHNIC 13 and 14 are refused, and ABLWELSH 1 is accepted,
// unlike in the other three country groups.
const Group kWales = {{"-g3"},
                      {
                          {"NATID1 X", {}, {33571}},
                          {"baseline for Wales", {{NATID1, "W"}}, {}},
                          {"NATID2 given", {{NATID1, "W"}, {NATID2, "B"}}, {}},
                          {"NATID2 given after R", {{NATID1, "R"}, {NATID2, "B"}}, {33572, 33576}},
                          {"ETHNIC 13", {{NATID1, "W"}, {ETHNIC, "13"}}, {33568}},
                          {"ETHNIC 14", {{NATID1, "W"}, {ETHNIC, "14"}}, {33569}},
                          {"ABLWELSH speaker", {{NATID1, "W"}, {ABLWELSH, "1"}}, {}},
                      }};

// ETHNIC 14 is accepted and 13 raises 33568, while ABLWELSH must be X as in England and Scotland.
const Group kNorthernIreland = {{"-g4"},
                                {
                                    {"baseline", {}, {}},
                                    {"ETHNIC 14", {{ETHNIC, "14"}}, {}},
                                    {"ETHNIC 13", {{ETHNIC, "13"}}, {33568}},
                                    {"ABLWELSH must be X", {{ABLWELSH, "1"}}, {33591}},
                                }};

// With a rule ignored the validator goes on to its later checks.
const Group kIgnored = {
    {"-j33610", "-j33606", "-j33559", "-j33562", "-j33578", "-j33592", "-j33575", "-j33587"},
    {
        {"STAFFID all zeroes", {{STAFFID, "0000000000000"}}, {}},
        {"STAFFID letters reach check digit", {{STAFFID, "00000112345AB"}}, {33607}},
        {"STAFFID short reaches check digit", {{STAFFID, "000001123456"}}, {33607}},
        // No date: the fixed-date comparisons pass.
        {"BIRTHDTE no date", {{BIRTHDTE, "ABC"}}, {}},
        // No date, but field numbers are still compared: 19650412 is not before 0.
        {"DATEFHEI no date", {{DATEFHEI, "XYZ"}}, {33580}},
        {"DATELEFT no date", {{DATELEFT, "ABC"}, {LEDEST, "05"}}, {33595}},
        {"NATID2 after X", {{NATID2, "B"}}, {33572, 33576}},
        {"ACCDIS2 without ACCDIS1 after HQHELD 99", {{HQHELD, "99"}, {ACCDIS1, "XXXX"}, {ACCDIS2, "G100"}}, {33588}},
    }};

// Read only by the check that each rule has a case. A new group needs an entry here for its rules
// to count there, and also a test of its own, since being listed does not run it.
const Group* const kGroups[] = {&kNoCountry, &kEngland, &kScotland, &kWales, &kNorthernIreland, &kIgnored};

}  // namespace

TEST(StaffFields, NoCountry) {
    check_group(kNoCountry);
}
TEST(StaffFields, England) {
    check_group(kEngland);
}
TEST(StaffFields, Scotland) {
    check_group(kScotland);
}
TEST(StaffFields, Wales) {
    check_group(kWales);
}
TEST(StaffFields, NorthernIreland) {
    check_group(kNorthernIreland);
}
TEST(StaffFields, IgnoredRules) {
    // An ignored rule is not reported, and it no longer hides the checks behind it. STAFFID
    // 00000112345AB raises only 33606 in the group without a country; here 33606 is ignored, so
    // the same value reaches the check digit and raises 33607. Likewise NATID2 B after X gives
    // 33572 and 33575 there, but 33572 and 33576 here. An all-zero STAFFID passes the later
    // checks, so ignoring 33610 leaves nothing to report.
    check_group(kIgnored);
}

// The fixed layout trims each field's padding before the same checks run.
TEST(StaffFields, FixedLengthLines) {
    // No switches, as in the group the cases come from, so their expected rules hold unchanged.
    Group g = {{}, {}};
    for (const Case& c : kNoCountry.cases) {
        bool blank_sensitive = false;
        // One unsuitable value is enough to drop the whole case. A value must fill its field
        // exactly, because padding and trimming could otherwise change what the checks see and
        // with it the expected rules. Slashes are looked for separately, so a date written with
        // them is dropped whatever its width. The baseline has no overrides and stays in.
        for (const auto& [field, value] : c.set)
            blank_sensitive |= value.size() != static_cast<std::size_t>(staff::record().fields[field].length) ||
                               value.find('/') != std::string::npos;
        if (!blank_sensitive) g.cases.push_back(c);
    }
    // Guards the filter above: if it began to drop nearly everything, the test would still pass
    // while proving little. At least 41 cases must remain, or the program is not run.
    ASSERT_GT(g.cases.size(), 40u);
    check_group(g, true);
}

// Runs nothing itself: it compares the rule numbers in the staff record's table with those the
// cases expect, and leaves it to the group tests to prove that they are really raised. A rule
// added to the table therefore fails here until some case expects it.
TEST(StaffFields, EveryRuleIsRaisedByACase) {
    std::set<unsigned> expected, raised;
    const auto& def = staff::record();
    for (uint32_t i = 0; i < def.rule_count; ++i) expected.insert(def.rules[i].rule);
    for (const Group* g : kGroups)
        for (const Case& c : g->cases) raised.insert(c.rules.begin(), c.rules.end());
    // The sets must be equal both ways, so a case that names a rule outside the table fails as
    // well. A rule expected by several cases counts once.
    EXPECT_EQ(raised, expected);
}
