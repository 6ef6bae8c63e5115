// Runs either program over a file of records built from its valid baseline
// record, each with a few fields overridden, and reads back from the comma
// report which rules each line raised.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.hpp"
#include "line_parsers.hpp"
#include "test_support.hpp"

namespace recordcases {

namespace fs = std::filesystem;

using Overrides = std::vector<std::pair<uint32_t, std::string>>;

// A program under test: its record, its built program and a record that
// passes every rule with the shipped reference files and no switches.
struct Program {
    const engine::RecordDef* def;
    std::string path;
    std::vector<std::string> baseline;
};

inline std::vector<std::string> record_of(const Program& p, const Overrides& set) {
    std::vector<std::string> fields = p.baseline;
    for (const auto& [field, value] : set) fields.at(field) = value;
    return fields;
}

inline std::string csv_line(const std::vector<std::string>& fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) line += (i ? "," : "") + fields[i];
    return line;
}

// Each value padded with spaces (or cut) to its field's width.
inline std::string fixed_line(const engine::RecordDef& def, const std::vector<std::string>& fields) {
    std::string line;
    for (uint32_t i = 0; i < def.field_count; ++i) {
        std::string value = fields.at(i);
        value.resize(static_cast<size_t>(def.fields[i].length), ' ');
        line += value;
    }
    return line;
}

// One line of the comma report: line,"staffid",[contid,]fld,name,rule,sev,"<data>","text".
struct Breach {
    unsigned long line;
    std::string staff_id;
    uint32_t field;
    std::string name;
    uint32_t rule;
    uint32_t severity;
    std::string data;
};

// The breach lines of a comma report, read as the tools read them; the
// header and anything else is left out.
inline std::vector<Breach> parse_comma_report(const std::string& text, bool contract_layout) {
    std::vector<Breach> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (auto l = runfiles::parse_comma_line(line, contract_layout))
            out.push_back({l->line, l->staff_id, l->field, l->field_name, static_cast<uint32_t>(l->rule), l->severity,
                           l->data});
    }
    return out;
}

// A scratch directory holding the program's shipped reference files and
// its compiled short rule texts.
class CaseDir : public testsupport::ScratchDir {
public:
    explicit CaseDir(const Program& program) : program_(program) {
        testsupport::lay_out_run_folder(path(), program.def->record_code);
    }

    // Runs the program with args (its name is put first).
    testsupport::RunResult run_program(std::vector<std::string> args) const {
        args.insert(args.begin(), program_.def->record_code);
        return run(program_.path, args);
    }

    // Writes one line per record, runs the program over them with the comma
    // report and every warning, and returns each record's breaches in the
    // order written. Every breach must carry its catalogue field and severity.
    std::vector<std::vector<Breach>> run_records(const std::vector<Overrides>& records,
                                                 const std::vector<std::string>& args, bool fixed = false) const {
        const engine::RecordDef& def = *program_.def;
        std::string data;
        for (const Overrides& set : records) {
            const std::vector<std::string> fields = record_of(program_, set);
            data += (fixed ? fixed_line(def, fields) : csv_line(fields)) + "\n";
        }
        const std::string name = fixed ? "cases.asc" : "cases.csv";
        write(name, data);
        std::vector<std::string> argv = {name, "-uc", "-w0", "-q"};
        if (fixed) argv.push_back("-tf");
        argv.insert(argv.end(), args.begin(), args.end());
        const testsupport::RunResult r = run_program(argv);
        EXPECT_TRUE(r.status == 0 || r.status == 1) << r.out << r.err;
        std::vector<std::vector<Breach>> per_record(records.size());
        const bool contract_layout = def.contract_id_field != engine::kNoField;
        for (const Breach& b : parse_comma_report(read(def.error_file), contract_layout)) {
            EXPECT_GE(b.line, 1u);
            EXPECT_LE(b.line, records.size());
            if (b.line < 1 || b.line > records.size()) continue;
            check_catalogue_row(b);
            per_record[b.line - 1].push_back(b);
        }
        return per_record;
    }

private:
    void check_catalogue_row(const Breach& b) const {
        const engine::RecordDef& def = *program_.def;
        for (uint32_t i = 0; i < def.rule_count; ++i) {
            if (def.rules[i].rule != b.rule) continue;
            EXPECT_EQ(def.rules[i].field, b.field) << "rule " << b.rule;
            EXPECT_EQ(def.rules[i].severity, b.severity) << "rule " << b.rule;
            return;
        }
        ADD_FAILURE() << "rule " << b.rule << " is not in the catalogue";
    }

    const Program& program_;
};

inline std::string show(const std::set<uint32_t>& rules) {
    std::string s = "{";
    for (uint32_t r : rules) s += " " + std::to_string(r);
    return s + " }";
}

}  // namespace recordcases
