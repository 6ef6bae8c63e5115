// The usual mistakes behind the programs' own complaints about a line, named
// from the line itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "precheck.hpp"

namespace vr {

// For a data structure error (message) on a line: a doubled quote, a
// character outside ASCII; nothing when it is neither.
std::optional<Problem> name_structure_mistake(std::string_view text, unsigned long line, const std::string& message);

// A byte outside ASCII at text[at]: its hex, the character it probably is
// (UTF-8, else Latin-1), and a plain letter to put in its place.
Problem non_ascii_problem(std::string_view text, std::size_t at, unsigned long line);

}  // namespace vr
