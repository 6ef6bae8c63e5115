// The staff program in the record-case harness: its baseline record, and a
// scratch directory holding its shipped reference files.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "record_cases.hpp"
#include "staff_checks.hpp"
#include "staff_record.hpp"

namespace stafftest {

using namespace staff;
using recordcases::Overrides;
constexpr int kFieldCount = 23;

using Record = std::array<std::string, kFieldCount>;

// A record that passes every rule under every country switch but Wales
// (where NATID1 may not be X).
inline const recordcases::Program& staff_program() {
    static const recordcases::Program program{
        &staff::record(),
        STAFF_PROGRAM,
        {"93041", "0011", "0610110001237", "19650412", "2",  "2826", "11",       "X",  "X", "0",   "19950901", "05",
         "XXXX",  "11",   "F300",          "XXXX",     "00", "X",    "99991231", "XX", "1", "25A", "9999999"}};
    return program;
}

inline Record baseline() {
    Record r;
    for (int i = 0; i < kFieldCount; ++i) r[i] = staff_program().baseline[i];
    return r;
}

inline Record with(const Overrides& changes) {
    Record r = baseline();
    for (const auto& [field, value] : changes) r.at(field) = value;
    return r;
}

inline std::string csv_line(const Record& r) {
    return recordcases::csv_line(std::vector<std::string>(r.begin(), r.end())) + "\n";
}

inline std::string fixed_line(const Record& r) {
    return recordcases::fixed_line(staff::record(), std::vector<std::string>(r.begin(), r.end())) + "\n";
}

class StaffDir : public recordcases::CaseDir {
public:
    StaffDir() : CaseDir(staff_program()) {}
    testsupport::RunResult run_staff(std::vector<std::string> args) const { return run_program(std::move(args)); }
};

inline std::vector<recordcases::Breach> parse_comma_report(const std::string& text) {
    return recordcases::parse_comma_report(text, false);
}

}  // namespace stafftest
