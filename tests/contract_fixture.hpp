// Runs the contract program over a file of records built from one valid
// baseline record, each with a few fields overridden, and reads back which
// rules each line raised.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "checks.hpp"
#include "contract_record.hpp"
#include "test_support.hpp"

namespace contract_test {

using contract::Field;

using Overrides = std::vector<std::pair<Field, std::string>>;

struct Case {
    const char* what;
    Overrides set;
    std::set<uint32_t> rules;  // every rule the record raises, over all fields
};

// Passes every rule with the shipped valid codes and no switches.
inline std::vector<std::string> baseline() {
    return {"93042", "0011",  "A",     "0710110000019", "C1",       "1",     "1",     "3",
            "100.0", "X",     "05",    "2",             "01",       "100.0", "01",    "XXX",
            "0035000", "X",   "XX",    "XX",            "XXXX",     "20050901", "99991231", "2A",
            "10",    "100.0", "XX",    "XX",            "XXXXX",    "XX",    "XX",    "XXXXX"};
}

inline std::vector<std::string> record_of(const Overrides& set) {
    std::vector<std::string> fields = baseline();
    for (const auto& [field, value] : set) fields[field] = value;
    return fields;
}

inline std::string csv_line(const std::vector<std::string>& fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) line += (i ? "," : "") + fields[i];
    return line;
}

// Each value padded with spaces to its field's width.
inline std::string fixed_line(const std::vector<std::string>& fields) {
    const engine::RecordDef& def = contract::record();
    std::string line;
    for (uint32_t i = 0; i < def.field_count; ++i) {
        std::string value = fields[i];
        value.resize(static_cast<size_t>(def.fields[i].length), ' ');
        line += value;
    }
    return line;
}

struct Breach {
    uint32_t field;
    uint32_t rule;
    uint32_t severity;
};

// Parses the comma layout: line,"staffid",contid,fld,name,rule,sev,"<data>","text".
inline std::map<unsigned long, std::vector<Breach>> parse_comma_errors(const std::string& text) {
    std::map<unsigned long, std::vector<Breach>> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.size() < 9 || line[8] != ',' || line.find_first_not_of("0123456789") != 8) continue;
        const size_t id_end = line.find("\",", 10);
        if (id_end == std::string::npos) continue;
        std::vector<std::string> cols;
        size_t p = id_end + 2;
        for (int k = 0; k < 5; ++k) {
            size_t comma = line.find(',', p);
            if (comma == std::string::npos) break;
            cols.push_back(line.substr(p, comma - p));
            p = comma + 1;
        }
        if (cols.size() != 5) continue;
        out[std::stoul(line.substr(0, 8))].push_back(
            {static_cast<uint32_t>(std::stoul(cols[1])), static_cast<uint32_t>(std::stoul(cols[3])),
             static_cast<uint32_t>(std::stoul(cols[4]))});
    }
    return out;
}

// A scratch directory holding the shipped reference files.
class ContractRun {
public:
    ContractRun() {
        dir_.copy_data("93042va.csv");
        dir_.copy_data("postcode.csv");
        dir_.copy_data("subjcode.csv");
    }
    const testsupport::ScratchDir& dir() const { return dir_; }

    // Runs the cases as one data file; returns the rules raised per case and
    // adds every rule seen to raised (when given).
    std::vector<std::set<uint32_t>> run(const std::vector<Case>& cases, std::vector<std::string> args,
                                        bool fixed = false) {
        std::string data;
        for (const Case& c : cases) data += (fixed ? fixed_line(record_of(c.set)) : csv_line(record_of(c.set))) + "\n";
        const std::string name = fixed ? "cases.asc" : "cases.csv";
        dir_.write(name, data);
        std::vector<std::string> argv = {"93042", name, "-uc", "-w0", "-q"};
        if (fixed) argv.push_back("-tf");
        argv.insert(argv.end(), args.begin(), args.end());
        const testsupport::RunResult r = dir_.run(CONTRACT_PROGRAM, argv);
        EXPECT_TRUE(r.status == 0 || r.status == 1) << r.out << r.err;
        const auto breaches = parse_comma_errors(dir_.read("93042.err"));
        std::vector<std::set<uint32_t>> per_case(cases.size());
        for (const auto& [line, list] : breaches) {
            EXPECT_GE(line, 1u);
            EXPECT_LE(line, cases.size());
            if (line < 1 || line > cases.size()) continue;
            for (const Breach& b : list) {
                per_case[line - 1].insert(b.rule);
                check_catalogue_row(b);
            }
        }
        return per_case;
    }

private:
    // Every breach names its catalogue field and carries its catalogue severity.
    static void check_catalogue_row(const Breach& b) {
        const engine::RecordDef& def = contract::record();
        for (uint32_t i = 0; i < def.rule_count; ++i) {
            if (def.rules[i].rule != b.rule) continue;
            EXPECT_EQ(def.rules[i].field, b.field) << "rule " << b.rule;
            EXPECT_EQ(def.rules[i].severity, b.severity) << "rule " << b.rule;
            return;
        }
        ADD_FAILURE() << "rule " << b.rule << " is not in the catalogue";
    }

    testsupport::ScratchDir dir_;
};

inline std::string show(const std::set<uint32_t>& rules) {
    std::string s = "{";
    for (uint32_t r : rules) s += " " + std::to_string(r);
    return s + " }";
}

// Runs a table and checks each record raised exactly its expected rules.
inline std::set<uint32_t> expect_cases(const std::vector<Case>& cases, const std::vector<std::string>& args = {},
                                       bool fixed = false) {
    ContractRun run;
    const auto got = run.run(cases, args, fixed);
    std::set<uint32_t> all;
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(show(got[i]), show(cases[i].rules)) << cases[i].what;
        all.insert(got[i].begin(), got[i].end());
    }
    return all;
}

}  // namespace contract_test
