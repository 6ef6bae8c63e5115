// Escaping of texts taken from run files, which may hold any bytes.
#pragma once

#include <string>
#include <string_view>

namespace report {

// Text safe inside HTML element content and quoted attribute values.
std::string html_escape(std::string_view text);

// A JSON string literal, quotes included.
std::string json_string(std::string_view text);

}  // namespace report
