// What the error lines of a file, or of a piece of one, add up to: the
// figures and the rule table a report takes from them.
#pragma once

#include <map>
#include <utility>

#include "run_model.hpp"

namespace runfiles {

struct LineCounts {
    unsigned long long lines = 0, errors = 0, warnings = 0, left_out_errors = 0, left_out_warnings = 0;
    bool contract_ids = false;
    std::map<std::pair<unsigned long, bool>, RuleHit> rules;  // each as its first line has it

    void add(const ErrorLine& l, bool left_out) {
        if (left_out) {
            ++(l.warning() ? left_out_warnings : left_out_errors);
            return;
        }
        ++lines;
        ++(l.warning() ? warnings : errors);
        if (l.contract_id) contract_ids = true;
        RuleHit& r = rules[{l.rule, l.warning()}];
        if (r.count == 0) r = {l.rule, l.field, l.field_name, l.warning(), 0, l.text};
        ++r.count;
    }
    // Those of the lines after these.
    void add(const LineCounts& later) {
        lines += later.lines;
        errors += later.errors;
        warnings += later.warnings;
        left_out_errors += later.left_out_errors;
        left_out_warnings += later.left_out_warnings;
        contract_ids = contract_ids || later.contract_ids;
        for (const auto& [key, hit] : later.rules) {
            auto [it, added] = rules.emplace(key, hit);
            if (!added) it->second.count += hit.count;
        }
    }
};

// The whole of a comma-layout error file, counted by a caller that read
// it as it was written, with no line left out and no data structure error.
struct CountedLines {
    LineCounts counts;
    bool contract = false;  // the header's layout
};

}  // namespace runfiles
