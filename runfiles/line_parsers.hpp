// Parsers for the lines the validators write to their error outputs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "run_model.hpp"

namespace runfiles {

// One line of the comma layout (-uc). Values are quoted but quotes inside
// them are not escaped, so the line is split around its fixed middle part.
std::optional<ErrorLine> parse_comma_line(const std::string& line, bool contract);
// The same into out, whose strings keep their buffers from line to line;
// false (out unchanged) when the line is not one.
bool parse_comma_line(std::string_view line, bool contract, ErrorLine& out);

// One line of a batch errors or warnings file (the plain layout, with a
// contract-identifier column in the contract program).
std::optional<ErrorLine> parse_plain_line(const std::string& line, bool contract);

struct SummaryRule {
    unsigned long rule = 0;
    bool warning = false;
    unsigned long count = 0;
};
// "Rule 31546 ( Error ) : Count of Records = 3"
std::optional<SummaryRule> parse_summary_rule(const std::string& line);

struct SummaryField {
    unsigned field = 0;
    std::string name;
};
// "Field : 002 INSTID"
std::optional<SummaryField> parse_summary_field(const std::string& line);

// The line number a data structure error message names, or 0.
unsigned long message_line_number(const std::string& message);

}  // namespace runfiles
