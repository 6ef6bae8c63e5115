// The contract program in the record-case harness: its baseline record, and
// tables of cases that each name the rules their record raises.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "checks.hpp"
#include "contract_record.hpp"
#include "record_cases.hpp"

namespace contract_test {

using contract::Field;
using recordcases::Overrides;
using recordcases::show;

struct Case {
    const char* what;
    Overrides set;
    std::set<uint32_t> rules;  // every rule the record raises, over all fields
};

// Passes every rule with the shipped valid codes and no switches.
inline const recordcases::Program& contract_program() {
    static const recordcases::Program program{
        &contract::record(), CONTRACT_PROGRAM, {"93042",   "0011",     "A",        "0710110000019",
                                                "C1",      "1",        "1",        "3",
                                                "100.0",   "X",        "05",       "2",
                                                "01",      "100.0",    "01",       "XXX",
                                                "0035000", "X",        "XX",       "XX",
                                                "XXXX",    "20050901", "99991231", "2A",
                                                "10",      "100.0",    "XX",       "XX",
                                                "XXXXX",   "XX",       "XX",       "XXXXX"}};
    return program;
}

// A scratch directory holding the shipped reference files.
class ContractRun {
public:
    // Runs the cases as one data file; returns the rules raised per case.
    std::vector<std::set<uint32_t>> run(const std::vector<Case>& cases, const std::vector<std::string>& args,
                                        bool fixed = false) const {
        std::vector<Overrides> records;
        for (const Case& c : cases) records.push_back(c.set);
        std::vector<std::set<uint32_t>> per_case;
        for (const auto& breaches : dir_.run_records(records, args, fixed)) {
            std::set<uint32_t> rules;
            for (const auto& b : breaches) rules.insert(b.rule);
            per_case.push_back(rules);
        }
        return per_case;
    }

private:
    recordcases::CaseDir dir_{contract_program()};
};

// Runs a table and checks each record raised exactly its expected rules.
inline std::set<uint32_t> expect_cases(const std::vector<Case>& cases, const std::vector<std::string>& args = {},
                                       bool fixed = false) {
    const auto got = ContractRun().run(cases, args, fixed);
    std::set<uint32_t> all;
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(show(got[i]), show(cases[i].rules)) << cases[i].what;
        all.insert(got[i].begin(), got[i].end());
    }
    return all;
}

}  // namespace contract_test
