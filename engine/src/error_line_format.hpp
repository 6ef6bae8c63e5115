// The error-line layouts appended to a line's output bytes, byte for byte
// as their printf formats give them, without a format call.
#pragma once

#include <cstdint>
#include <string>

#include "error_lines.hpp"

namespace engine {

void format_machine_line(std::string& out, unsigned long batch_number, const ErrorLine& e);
void format_plain_line(std::string& out, const ErrorLine& e, bool with_contract);
void format_database_line(std::string& out, const ErrorLine& e);
void format_raw_line(std::string& out, const ErrorLine& e, uint32_t record_number);
void format_fixed_line(std::string& out, const ErrorLine& e, bool with_contract);
void format_comma_line(std::string& out, const ErrorLine& e, bool with_contract);

}  // namespace engine
