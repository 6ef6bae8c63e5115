// The tables of contract records, one override set per case, grouped by the
// switches they run under. Shared by the per-field tests and the coverage test.
#pragma once

#include "contract_fixture.hpp"

namespace contract_test {

using namespace contract;

// Builds the expected outcomes for contract records as plain data. Each table function returns one
// set of program switches with the cases to run under it, and all_tables gathers the sets into one
// vector. A case lists only the fields it changes from a baseline record and the rule numbers it
// should raise, an empty set meaning none. The helpers atypical, two_triples and three_triples
// supply fields that must change together, so that a case raises the rule it is about and not its
// neighbours.
struct Table {
    // Held as a bare pointer, so the text must outlive the table. The tables here use string
    // literals, including the flags passed to country_table.
    const char* name;
    // Switches for the whole table: -g with a digit selects a country, and -j with a rule number
    // makes that rule ignored. An empty list runs with neither.
    std::vector<std::string> args;
    // True only in fixed_table; the other tables leave it false.
    bool fixed;
    std::vector<Case> cases;
};

// Overrides that make a valid atypical (TERMS 3) contract.
inline Overrides atypical(Overrides more = {}) {
    // These four go together. TERMS 3 without RECID 93142 raises 31545, MOEMP 2 would raise 31557,
    // and an SMPH other than X, such as 2, raises 31616.
    Overrides o = {{RECID, "93142"}, {TERMS, "3"}, {MOEMP, "4"}, {SMPH, "X"}};
    // The extras go behind the defaults and nothing is removed, so a field can be in the list
    // twice. Cases such as atypical({{MOEMP, "2"}}) count on the later entry winning; putting the
    // extras first would leave MOEMP at 4.
    o.insert(o.end(), more.begin(), more.end());
    return o;
}

// Overrides that make a second triple 2B / 10 / 050.0 (and halve the first).
inline Overrides two_triples(Overrides more = {}) {
    // The two proportions must add up to about 100. With CCPROP1 left at 100.0 the total would be
    // 150 and every case built on this would raise 31619 as well.
    Overrides o = {{CCPROP1, "050.0"}, {ACT2, "2B"}, {CCENTRE2, "10"}, {CCPROP2, "050.0"}};
    // Appended last for the same reason as in atypical: two_triples({{CCPROP2, "049.6"}}) has to
    // replace the 050.0 above, giving 50.0 + 49.6 = 99.6.
    o.insert(o.end(), more.begin(), more.end());
    return o;
}

// Three filled triples with valid activity and cost centre codes, so that only the proportions
// decide the result. The caller chooses texts with the wanted total, for example 033.3, 033.3 and
// 033.1 for 99.7.
inline Overrides three_triples(const char* p1, const char* p2, const char* p3) {
    return {{CCPROP1, p1}, {ACT2, "2B"},     {CCENTRE2, "10"}, {CCPROP2, p2},
            {ACT3, "3A"},  {CCENTRE3, "37"}, {CCPROP3, p3}};
}

inline Table identity_table() {
    // The STAFFID cases follow its parts: 0710110000018 is 07, institution 1011, serial 000001 and
    // check digit 8. Each bad value breaks one part and expects that part's rule alone, so a wrong
    // length gives 31548 and no complaint about the check digit. All zeros has its own rule,
    // 33609. Cases that change RECID or TERMS also set the fields tied to them, such as CONTID 1
    // and STARTCON 99991231 for 93942, to keep those rules quiet.
    return {"identity",
            {},
            false,
            {
                {"baseline", {}, {}},
                {"RECID not a code", {{RECID, "93043"}}, {31543}},
                {"RECID 93942 outside England", {{RECID, "93942"}, {CONTID, "1"}, {STARTCON, "99991231"}}, {31544}},
                {"TERMS 3 needs RECID 93142", {{TERMS, "3"}, {MOEMP, "4"}, {SMPH, "X"}}, {31545}},
                {"atypical contract", atypical(), {}},
                {"INSTID not a code", {{INSTID, "0099"}}, {31546}},
                {"INSTID short", {{INSTID, "11"}}, {31546}},
                {"CAMPID empty", {{CAMPID, ""}}, {31547}},
                {"CAMPID zero", {{CAMPID, "0"}}, {33611}},
                {"CAMPID lower case", {{CAMPID, "a"}}, {33611}},
                {"CAMPID asterisk", {{CAMPID, "*"}}, {33611}},
                {"CAMPID two characters", {{CAMPID, "AB"}}, {33611}},
                {"CAMPID 9", {{CAMPID, "9"}}, {}},
                {"CAMPID Z", {{CAMPID, "Z"}}, {}},
                {"STAFFID 12 characters", {{STAFFID, "071011000001"}}, {31548}},
                {"STAFFID punctuation", {{STAFFID, "07101100000-9"}}, {31548}},
                {"STAFFID X then digit", {{STAFFID, "X710110000019"}}, {31549}},
                {"STAFFID XX prefix", {{STAFFID, "XX10110000010"}}, {}},
                {"STAFFID 00nn institution", {{STAFFID, "0700120000013"}}, {}},
                {"STAFFID letter in institution", {{STAFFID, "070A12000001X"}}, {31550}},
                {"STAFFID unknown institution", {{STAFFID, "0799990000011"}}, {31550}},
                {"STAFFID historic 3001", {{STAFFID, "0730010000016"}}, {}},
                {"STAFFID letter in serial", {{STAFFID, "07101100000A1"}}, {31551}},
                {"STAFFID bad check digit", {{STAFFID, "0710110000018"}}, {31552}},
                {"STAFFID all zeros", {{STAFFID, "0000000000000"}}, {33609}},
                {"CONTID 20 characters", {{CONTID, "ABCDEFGHIJ0123456789"}}, {}},
                {"CONTID 21 characters", {{CONTID, "ABCDEFGHIJ0123456789K"}}, {31553}},
                {"CONTID empty", {{CONTID, ""}}, {31553}},
            }};
}

// -g1 with 93942 allowed through 31618 being ignored where named.
inline Table england_table() {
    // Under -g1 a 93942 record raises 31618 in place of the 31544 it gets without a country. The
    // baseline passes because its TCHWLH is already X.
    return {"england",
            {"-g1"},
            false,
            {
                {"RECID 93942 in England", {{RECID, "93942"}, {CONTID, "1"}, {STARTCON, "99991231"}}, {31618}},
                {"TCHWLH must be X in England", {{TCHWLH, "1"}}, {31566}},
                {"baseline", {}, {}},
            }};
}

// Scotland and Northern Ireland each demand TCHWLH X like England.
inline Table country_table(const char* flag) {
    // The flag serves as both the table's name and its only switch. RECID 93942 still raises 31544
    // here, unlike under -g1, so these countries can't share england_table.
    return {flag,
            {flag},
            false,
            {
                {"TCHWLH must be X", {{TCHWLH, "1"}}, {31566}},
                {"baseline", {}, {}},
                {"RECID 93942 outside England", {{RECID, "93942"}, {CONTID, "1"}, {STARTCON, "99991231"}}, {31544}},
            }};
}

inline Table vacant_table() {
    // The smallest set of changes that lets a 93942 record through: CONTID must be exactly 1 and
    // STARTCON exactly 99991231. That open start date would raise 31625 on an ordinary contract.
    const Overrides vacant = {{RECID, "93942"}, {CONTID, "1"}, {STARTCON, "99991231"}};
    // Captures by reference, which is fine because it is called only while vacant is still in
    // scope.
    auto with = [&](Overrides more) {
        // Works on a copy, so one case's extras don't leak into the next. The extras go last to
        // replace a field already set, as with CONTID 01 over CONTID 1.
        Overrides o = vacant;
        o.insert(o.end(), more.begin(), more.end());
        return o;
    };
    // With 31618 ignored, the remaining rules for 93942 can be seen one at a time. The dated
    // ENDCON case also sets CONFTE to 000.0, since an ended contract that still has an FTE would
    // add 31563.
    return {"vacant",
            {"-g1", "-j31618"},
            false,
            {
                {"93942 passes when 31618 is ignored", vacant, {}},
                {"93942 CONTID 01", with({{CONTID, "01"}}), {31620}},
                {"93942 STARTCON in another layout", with({{STARTCON, "31/12/9999"}}), {31621}},
                {"93942 dated STARTCON", with({{STARTCON, "20050901"}}), {31621}},
                {"93942 dated ENDCON", with({{ENDCON, "20070731"}, {CONFTE, "000.0"}}), {31622}},
            }};
}

inline Table terms_table() {
    // A listed activity, here ACT1 1, needs GRADE, ACEMPFUN and TCHWLH all X; each of its failing
    // cases leaves one of them wrong, giving 31608, 31614 or 31615. For CONFTE the cut lies
    // between two days: an ENDCON of 20070731 demands 000.0, while 20070801 forbids it. SOBS 01
    // goes with PSCAG 100.0 and SOBS 02 with less, so SSOBS 02 beside SOBS 01 breaks two rules at
    // once.
    return {
        "terms",
        {},
        false,
        {
            {"TERMS not a code", {{TERMS, "4"}}, {31554}},
            {"RECID 93142 needs TERMS 3", {{RECID, "93142"}}, {31555}},
            {"MOEMP 5 needs TERMS 3", {{MOEMP, "5"}}, {33612}},
            {"MOEMP not a code", {{MOEMP, "6"}}, {31556}},
            {"TERMS 3 with MOEMP 2", atypical({{MOEMP, "2"}}), {31557}},
            {"TERMS 3 with MOEMP 5", atypical({{MOEMP, "5"}}), {}},
            {"ACEMPFUN not a code", {{ACEMPFUN, "5"}}, {31558}},
            {"2A with ACEMPFUN X", {{ACEMPFUN, "X"}}, {31559}},
            {"2A with ACEMPFUN X, TERMS 3", atypical({{ACEMPFUN, "X"}}), {}},
            {"listed activity needs ACEMPFUN X", {{ACT1, "1"}, {GRADE, "XX"}}, {31614}},
            {"listed activity, all X", {{ACT1, "1"}, {GRADE, "XX"}, {ACEMPFUN, "X"}}, {}},
            {"CONFTE over 100", {{CONFTE, "100.1"}}, {31560}},
            {"CONFTE four digits and a stop", {{CONFTE, "1000."}}, {31560}},
            {"CONFTE two decimals", {{CONFTE, "10.00"}}, {31560}},
            {"CONFTE XXXXX", {{CONFTE, "XXXXX"}}, {31560}},
            {"ended contract with FTE", {{ENDCON, "20070731"}, {CONFTE, "000.5"}}, {31563}},
            {"ended contract with no FTE", {{ENDCON, "20070731"}, {CONFTE, "000.0"}}, {}},
            {"running contract with no FTE", {{ENDCON, "20070801"}, {CONFTE, "000.0"}}, {31561}},
            {"open contract with no FTE", {{CONFTE, "000.0"}}, {31562}},
            {"TCHWLH not a code", {{TCHWLH, "7"}}, {31564}},
            {"TCHWLH free without a country", {{TCHWLH, "1"}}, {}},
            {"listed activity needs TCHWLH X", {{ACT1, "1"}, {GRADE, "XX"}, {ACEMPFUN, "X"}, {TCHWLH, "1"}}, {31615}},
            {"GRADE not a code", {{GRADE, "13"}}, {31567}},
            {"2A with GRADE XX", {{GRADE, "XX"}}, {31568}},
            {"listed activity needs GRADE XX", {{ACT1, "1"}, {ACEMPFUN, "X"}}, {31608}},
            {"trailing-space activity is not listed", {{ACT1, "1 "}}, {31591}},
            {"SMPH not a code", {{SMPH, "3"}}, {31569}},
            {"SMPH X needs TERMS 3", {{SMPH, "X"}}, {31609}},
            {"TERMS 3 needs SMPH X", atypical({{SMPH, "2"}}), {31616}},
            {"SOBS not a code", {{SOBS, "12"}, {PSCAG, "050.0"}}, {31570}},
            {"SOBS XX", {{SOBS, "XX"}, {PSCAG, "050.0"}}, {31610}},
            {"PSCAG over 100", {{PSCAG, "100.1"}}, {31571}},
            {"PSCAG short", {{PSCAG, "50.0"}}, {31571}},
            {"SOBS 01 with part PSCAG", {{PSCAG, "050.0"}}, {31572}},
            {"SOBS 01 with SSOBS 02", {{SSOBS, "02"}}, {31572, 31575}},
            {"SOBS 02 with PSCAG 100.0", {{SOBS, "02"}, {SSOBS, "02"}}, {31573}},
            {"PSCAG XXXXX", {{SOBS, "02"}, {SSOBS, "02"}, {PSCAG, "XXXXX"}}, {31611}},
            {"PSCAG XXXXX, TERMS 3", atypical({{SOBS, "02"}, {SSOBS, "02"}, {PSCAG, "XXXXX"}}), {}},
            {"SSOBS not a code", {{SSOBS, "12"}}, {31572, 31574}},
            {"SSOBS XX", {{SOBS, "02"}, {SSOBS, "XX"}, {PSCAG, "050.0"}}, {31612}},
        }};
}

// Wales: 2A teaching staff must say whether they teach in Welsh.
inline Table wales_table() {
    // The default record has ACT1 2A and TCHWLH X, so it fails here without any override. The
    // SPOINT cases set TCHWLH to 1 to avoid that. C22 passes and C23 does not, whereas pay_table,
    // run without a country, accepts codes up to C33.
    return {"wales",
            {"-g3"},
            false,
            {
                {"2A with TCHWLH X in Wales", {}, {31565}},
                {"2A with TCHWLH X in Wales, TERMS 3", atypical(), {}},
                {"C22 in Wales", {{TCHWLH, "1"}, {SPOINT, "C22"}, {SALREF, "XXXXXXX"}}, {}},
                {"C23 in Wales", {{TCHWLH, "1"}, {SPOINT, "C23"}, {SALREF, "XXXXXXX"}}, {31576}},
            }};
}

inline Table wales_and_england_table() {
    // The two countries contradict each other for 2A staff: X raises 31565 and 1 raises 31566.
    // That is why this table has no passing baseline.
    return {"wales and england",
            {"-g1", "-g3"},
            false,
            {
                {"X forbidden by Wales", {}, {31565}},
                {"X demanded by England", {{TCHWLH, "1"}}, {31566}},
            }};
}

inline Table pay_table() {
    // Names the case after the code. SALREF is set to XXXXXXX because a point together with a
    // salary raises rules of its own, as the I10 case shows with 31617 and 31623.
    auto point = [](const char* code, std::set<uint32_t> rules) {
        return Case{code, {{SPOINT, code}, {SALREF, "XXXXXXX"}}, std::move(rules)};
    };
    // Names the case after the salary text and leaves SPOINT at its default, so only the SALREF
    // rules are in play.
    auto salary = [](const char* value, std::set<uint32_t> rules) {
        return Case{value, {{SALREF, value}}, std::move(rules)};
    };
    // The points probe both sides of each range end: F51 passes and F52 fails, C33 passes and C34
    // fails. Salaries must have seven digits and lie between 0001000 and 0300000; 0300001 raises
    // 31578, 0000999 raises 31624, and zero has its own rule, 31579. The clinical cases pair 2A
    // with a cost centre such as 01, 09 or 29 in each of the three triples, because any one of
    // them must trigger 31581.
    return {"pay",
            {},
            false,
            {
                point("I04", {33613}),
                point("I06", {33613}),
                point("I92", {33613}),
                point("F01", {}),
                point("F51", {}),
                point("C01", {}),
                point("C33", {}),
                point("I05", {31576}),
                point("I93", {31576}),
                point("F52", {31576}),
                point("C34", {31576}),
                point("F00", {31576}),
                point("i10", {31576}),
                point("I1", {31576}),
                point("Q10", {31576}),
                {"I10 with a salary", {{SPOINT, "I10"}}, {31617, 31623}},
                {"no point and no salary", {{SALREF, "XXXXXXX"}}, {}},
                salary("1000000", {31577}),
                salary("030000", {31577}),
                salary("", {31577}),
                salary("003500A", {31577}),
                salary("0300000", {}),
                salary("0300001", {31578}),
                salary("0000000", {31579}),
                salary("0000999", {31624}),
                salary("0000001", {31624}),
                salary("0001000", {}),
                {"NHSCON not a code", {{NHSCON, "5"}}, {31580}},
                {"clinical first pair with NHSCON X", {{CCENTRE1, "01"}}, {31581}},
                {"clinical 09 with NHSCON X", {{CCENTRE1, "09"}}, {31581}},
                {"clinical second pair with NHSCON X", two_triples({{ACT2, "2A"}, {CCENTRE2, "29"}}), {31581}},
                {"second pair not clinical", two_triples({{ACT2, "2A"}, {CCENTRE2, "10"}}), {}},
                {"clinical third pair with NHSCON X",
                 {{CCPROP1, "050.0"}, {ACT3, "2A"}, {CCENTRE3, "05"}, {CCPROP3, "050.0"}},
                 {31581}},
                {"clinical pair, TERMS 3", atypical({{CCENTRE1, "01"}}), {}},
                {"NHSCONGR not a code", {{NHSCONGR, "11"}}, {31582}},
                {"NHS grade missing", {{NHSCON, "2"}, {HSPEC, "21"}}, {31583}},
                {"NHS grade missing, HSPEC 13", {{NHSCON, "2"}, {HSPEC, "13"}}, {31583}},
                {"NHS grade not needed, HSPEC 14", {{NHSCON, "2"}, {HSPEC, "14"}}, {}},
                {"NHS grade not needed, NHSCON 4", {{NHSCON, "4"}, {HSPEC, "21"}}, {}},
                {"HSPEC not a code", {{HSPEC, "22"}}, {31584}},
                {"NHS specialty missing", {{NHSCON, "3"}}, {31585}},
                {"NHS specialty missing, TERMS 3", atypical({{NHSCON, "3"}}), {}},
                {"HEIJOINT not a code", {{HEIJOINT, "0005"}}, {31586}},
                {"HEIJOINT a code", {{HEIJOINT, "0150"}}, {}},
            }};
}

inline Table dates_table() {
    // The census date is 20080731, and that day itself still passes. Eight nines count as a late
    // date, not as a malformed or open one. ENDCON 31/12/9999 is read as the number 31, which is
    // before any start date, hence 31613; its CONFTE is 000.0 so that 31563 stays out. ENDCON
    // 2007073A raises its format rule and 31563 but not the order rule 31613.
    return {"dates",
            {},
            false,
            {
                {"STARTCON on the census date", {{STARTCON, "20080731"}}, {}},
                {"STARTCON after the census date", {{STARTCON, "20080801"}}, {31588}},
                {"STARTCON 30 February", {{STARTCON, "20070230"}}, {31587}},
                {"STARTCON in slash layout", {{STARTCON, "31/12/2007"}}, {31587}},
                {"STARTCON seven digits", {{STARTCON, "2005091"}}, {31587}},
                {"STARTCON open", {{STARTCON, "99991231"}}, {31625}},
                {"STARTCON eight nines", {{STARTCON, "99999999"}}, {31588}},
                {"STARTCON 1900", {{STARTCON, "19000101"}}, {}},
                {"ENDCON after the census date", {{ENDCON, "20080801"}}, {31590}},
                {"ENDCON eight nines", {{ENDCON, "99999999"}}, {31590}},
                {"ENDCON 31/12/9999 reads as 31", {{ENDCON, "31/12/9999"}, {CONFTE, "000.0"}}, {31613}},
                {"ENDCON not a date", {{ENDCON, "2007073A"}}, {31563, 31589}},
                {"ENDCON before STARTCON", {{ENDCON, "20070731"}, {STARTCON, "20070801"}, {CONFTE, "000.0"}}, {31613}},
                {"ENDCON before STARTCON, TERMS 3",
                 atypical({{ENDCON, "20070731"}, {STARTCON, "20070801"}, {CONFTE, "000.0"}}),
                 {}},
                {"ENDCON equal to STARTCON", {{ENDCON, "20070801"}, {STARTCON, "20070801"}}, {}},
            }};
}

// Format rules ignored: an unparseable date is never compared (it is not late).
inline Table ignored_dates_table() {
    // 1/8/2008 is understood as 1 August 2008, one day past the census date, so it is late;
    // 2008-08-01 is not understood and passes. ENDCON goes by its number instead: -1 counts as a
    // late end, so a zero FTE raises 31561, while ABC counts as an early one and raises both 31563
    // and, now that 31589 is ignored, 31613.
    return {
        "ignored dates",
        {"-j31587", "-j31589", "-j31625"},
        false,
        {
            {"empty STARTCON", {{STARTCON, ""}}, {}},
            {"STARTCON not a date", {{STARTCON, "2008-08-01"}}, {}},
            {"late STARTCON in d/m/y layout", {{STARTCON, "1/8/2008"}}, {31588}},
            {"open STARTCON, ENDCON earlier", {{STARTCON, "99991231"}, {ENDCON, "20070731"}, {CONFTE, "000.0"}}, {}},
            {"ENDCON minus one is a late end", {{ENDCON, "-1"}, {CONFTE, "000.0"}}, {31561}},
            {"ENDCON no number is an early end", {{ENDCON, "ABC"}}, {31563, 31613}},
        }};
}

inline Table activity_table() {
    // The proportions may total 99.7 to 100.3: 40.1 + 30.1 + 30.1 = 100.3 passes, 40.1 + 30.1 +
    // 30.2 = 100.4 raises 31619. A bad CCPROP1 raises only 31593 and silences the sum, but a zero
    // CCPROP2 gives 31598 and also 31619, since 50.0 + 0 is far off. A cost centre alone in the
    // second or third triple lacks both its activity and its proportion, so it raises two rules.
    // Cases for a missing part keep the total at 100 where they want one rule only.
    return {
        "activity",
        {},
        false,
        {
            {"ACT1 leading space", {{ACT1, " 1"}}, {31591}},
            {"ACT1 not a code", {{ACT1, "2C"}}, {31591}},
            {"CCENTRE1 XX", {{CCENTRE1, "XX"}}, {31592}},
            {"CCENTRE1 not a code", {{CCENTRE1, "38"}}, {31592}},
            {"CCPROP1 XXXXX", two_triples({{CCPROP1, "XXXXX"}}), {31593}},
            {"CCPROP1 zero", {{CCPROP1, "000.0"}}, {31593}},
            {"CCPROP1 100.0 alone", {}, {}},
            {"thirds to 99.7", three_triples("033.3", "033.3", "033.1"), {}},
            {"thirds to 99.6", three_triples("033.3", "033.3", "033.0"), {31619}},
            {"sum to 100.3", three_triples("040.1", "030.1", "030.1"), {}},
            {"sum to 100.4", three_triples("040.1", "030.1", "030.2"), {31619}},
            {"two to 99.6", two_triples({{CCPROP2, "049.6"}}), {31619}},
            {"two to 100.4", two_triples({{CCPROP2, "050.4"}}), {31619}},
            {"ACT2 leading space", two_triples({{ACT2, " 1"}}), {31594}},
            {"CCENTRE2 not a code", two_triples({{CCENTRE2, "38"}}), {31595}},
            {"CCENTRE2 without ACT2", {{CCENTRE2, "10"}}, {31596, 31600}},
            {"ACT2 without CCENTRE2", {{ACT2, "2A"}}, {31597}},
            {"CCPROP2 zero", two_triples({{CCPROP2, "000.0"}}), {31598, 31619}},
            {"CCPROP2 without CCENTRE2", {{CCPROP1, "050.0"}, {CCPROP2, "050.0"}}, {31599}},
            {"CCENTRE2 without CCPROP2", two_triples({{CCPROP1, "100.0"}, {CCPROP2, "XXXXX"}}), {31600}},
            {"three triples to 100", three_triples("050.0", "025.0", "025.0"), {}},
            {"ACT3 leading space",
             {{CCPROP1, "050.0"},
              {ACT2, "2B"},
              {CCENTRE2, "10"},
              {CCPROP2, "025.0"},
              {ACT3, " 1"},
              {CCENTRE3, "37"},
              {CCPROP3, "025.0"}},
             {31601}},
            {"CCENTRE3 not a code", {{CCPROP1, "050.0"}, {ACT3, "3A"}, {CCENTRE3, "38"}, {CCPROP3, "050.0"}}, {31602}},
            {"CCENTRE3 without ACT3", {{CCENTRE3, "10"}}, {31603, 31607}},
            {"ACT3 without CCENTRE3", {{ACT3, "2B"}}, {31604}},
            {"CCPROP3 zero", {{CCPROP1, "050.0"}, {ACT3, "3A"}, {CCENTRE3, "37"}, {CCPROP3, "000.0"}}, {31605, 31619}},
            {"CCPROP3 without CCENTRE3", {{CCPROP1, "050.0"}, {CCPROP3, "050.0"}}, {31606}},
            {"CCENTRE3 without CCPROP3", {{ACT3, "3A"}, {CCENTRE3, "37"}}, {31607}},
        }};
}

// With CCPROP1's own format rule ignored, the sum still reads its text.
inline Table ignored_proportion_table() {
    // The reading is looser than the format rule: 50 counts as 50, 1e2 as 100, and leading spaces
    // are skipped. XXXXX gives 0 + 50 = 50 and fails. That 99.75 passes and 99.65 does not shows
    // that the second decimal counts towards the lower limit.
    return {"ignored proportion",
            {"-j31593"},
            false,
            {
                {"XXXXX counts as 0", two_triples({{CCPROP1, "XXXXX"}}), {31619}},
                {"short text 50", two_triples({{CCPROP1, "50"}}), {}},
                {"two decimals to 99.75", {{CCPROP1, "99.75"}}, {}},
                {"two decimals to 99.65", {{CCPROP1, "99.65"}}, {31619}},
                {"exponent 1e2", {{CCPROP1, "1e2"}}, {}},
                {"leading spaces", {{CCPROP1, "  100"}}, {}},
            }};
}

inline Table ignored_staffid_table() {
    // Without the length rule the later STAFFID checks meet short text and must still stop in
    // order. 000012345678 splits into 00, institution 0012 and serial 345678, leaving no
    // thirteenth character, so it fails at the check digit. 07 ends before the institution begins.
    return {"ignored staffid",
            {"-j31548"},
            false,
            {
                {"twelve characters reach the check digit", {{STAFFID, "000012345678"}}, {31552}},
                {"two characters stop at the institution", {{STAFFID, "07"}}, {31550}},
            }};
}

inline Table fixed_table() {
    // Repeats a selection of the earlier cases with fixed set, to show that the same rules answer.
    // The trailing-space case overrides ACT1 with a plain 1 and expects it to be listed, whereas
    // an explicit 1 followed by a space raises 31591 in terms_table. A blank CAMPID gives the rule
    // for a missing value, 31547, not 33611.
    return {"fixed",
            {},
            true,
            {
                {"baseline", {}, {}},
                {"CAMPID blank", {{CAMPID, " "}}, {31547}},
                {"activity 1 with trailing space is listed", {{ACT1, "1"}, {GRADE, "XX"}}, {31614}},
                {"ACT1 leading space", {{ACT1, " 1"}}, {31591}},
                {"STAFFID 12 characters", {{STAFFID, "071011000001"}}, {31548}},
                {"CONTID 20 characters", {{CONTID, "ABCDEFGHIJ0123456789"}}, {}},
                {"SALREF 1000", {{SALREF, "0001000"}}, {}},
                {"thirds to 99.7", three_triples("033.3", "033.3", "033.1"), {}},
            }};
}

// Builds every table afresh on each call and returns them by value, so a caller may change its
// copy. A new table function has to be added to this list to be part of the result; country_table
// appears once for each of its two flags.
inline std::vector<Table> all_tables() {
    return {identity_table(),
            england_table(),
            country_table("-g2"),
            country_table("-g4"),
            vacant_table(),
            terms_table(),
            wales_table(),
            wales_and_england_table(),
            pay_table(),
            dates_table(),
            ignored_dates_table(),
            activity_table(),
            ignored_proportion_table(),
            ignored_staffid_table(),
            fixed_table()};
}

}  // namespace contract_test
