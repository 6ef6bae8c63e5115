// The error-line layouts formatted into a byte buffer, byte for byte as
// their printf formats give them (error_lines.cpp), without a format call.
#pragma once

#include <cstdint>

#include "error_lines.hpp"
#include "out_bytes.hpp"

namespace engine {

void format_machine_line(OutBytes& out, unsigned long batch_number, const ErrorLine& e);
void format_plain_line(OutBytes& out, const ErrorLine& e, bool with_contract);
void format_database_line(OutBytes& out, const ErrorLine& e);
void format_raw_line(OutBytes& out, const ErrorLine& e, uint32_t record_number);
void format_fixed_line(OutBytes& out, const ErrorLine& e, bool with_contract);
void format_comma_line(OutBytes& out, const ErrorLine& e, bool with_contract);

}  // namespace engine
