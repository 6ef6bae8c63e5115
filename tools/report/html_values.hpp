// Markup shared by the parts of the HTML page.
#pragma once

#include <string>
#include <string_view>

#include "run_model.hpp"

namespace report {

// "009 CONFTE"
std::string field_label(unsigned field, const std::string& name);

// A value with its leading and trailing blanks marked, "empty" for an empty
// one, and a mark where the error file cut it (cut_at characters, 0: never).
std::string value_html(std::string_view value, std::size_t cut_at);

const char* severity_name(bool warning);

// Lines a page holds as table rows; the rest go into data blocks.
constexpr std::size_t kPageRows = 1000;
constexpr std::size_t kBlockLines = 10000;

// The error-lines table, its filters and the line data, written as the
// lines are read.
void write_lines_section(std::ostream& out, const runfiles::RunReport& r);

}  // namespace report
