// Shared by the staff end-to-end tests: a scratch directory holding the
// shipped staff reference files, and records built from a valid baseline.
#pragma once

#include <array>
#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "test_support.hpp"

namespace stafftest {

namespace fs = std::filesystem;

enum Field : int {
    RECID, INSTID, STAFFID, BIRTHDTE, GENDER, NATION, ETHNIC, NATID1, NATID2, DISABLED,
    DATEFHEI, PREVEMP, PREVHEI, HQHELD, ACCDIS1, ACCDIS2, REGBODY, ABLWELSH, DATELEFT,
    LEDEST, RESACT, UOA, TOTSAL, kFieldCount
};

constexpr std::array<int, kFieldCount> kWidths = {5, 4, 13, 8, 1, 4, 2, 1, 1, 1, 8, 2,
                                                  4, 2, 4, 4, 2, 1, 8, 2, 1, 3, 7};

using Record = std::array<std::string, kFieldCount>;
using Overrides = std::vector<std::pair<Field, std::string>>;

// A record that passes every rule under every country switch but Wales
// (where NATID1 may not be X).
inline Record baseline() {
    return {"93041", "0011", "0610110001237", "19650412", "2", "2826", "11", "X", "X", "0",
            "19950901", "05", "XXXX", "11", "F300", "XXXX", "00", "X", "99991231", "XX",
            "1", "25A", "9999999"};
}

inline Record with(const Overrides& changes) {
    Record r = baseline();
    for (const auto& [field, value] : changes) r[field] = value;
    return r;
}

inline std::string csv_line(const Record& r) {
    std::string line;
    for (int i = 0; i < kFieldCount; ++i) line += (i ? "," : "") + r[i];
    return line + "\n";
}

inline std::string fixed_line(const Record& r) {
    std::string line;
    for (int i = 0; i < kFieldCount; ++i) {
        std::string v = r[i];
        v.resize(kWidths[i], ' ');
        line += v;
    }
    return line + "\n";
}

// The short rule texts are compiled into the build tree beside the programs.
inline fs::path built_rule_texts() { return fs::path(STAFF_PROGRAM).parent_path().parent_path() / "data" / "93041.bin"; }

class StaffDir : public testsupport::ScratchDir {
public:
    StaffDir() {
        for (const char* name : {"93041va.csv", "subjcode.csv", "93041rl.csv", "postcode.csv"}) copy_data(name);
        if (fs::exists(built_rule_texts()))
            fs::copy_file(built_rule_texts(), path() / "93041.bin", fs::copy_options::overwrite_existing);
    }
    testsupport::RunResult run_staff(std::vector<std::string> args) const {
        args.insert(args.begin(), "93041");
        return run(STAFF_PROGRAM, args);
    }
};

// One parsed line of the comma report (-uc).
struct CommaLine {
    unsigned long line;
    std::string staffid;
    int field;
    std::string name;
    unsigned rule;
    unsigned severity;
    std::string data;
};

inline std::vector<CommaLine> parse_comma_report(const std::string& text) {
    static const std::regex row(R"re(^(\d{8}),"([^"]*)",(\d{3}),([^,]*),(\d{6}),(\d{4}),"<(.*)>","(.*)"$)re");
    std::vector<CommaLine> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string s = text.substr(pos, end - pos);
        pos = end + 1;
        std::smatch m;
        if (std::regex_match(s, m, row))
            out.push_back({std::stoul(m[1]), m[2], std::stoi(m[3]), m[4], static_cast<unsigned>(std::stoul(m[5])),
                           static_cast<unsigned>(std::stoul(m[6])), m[7]});
    }
    return out;
}

}  // namespace stafftest
