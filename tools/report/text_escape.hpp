// Escaping of texts taken from run files, which may hold any bytes.
#pragma once

#include <string>
#include <string_view>

namespace report {

// Text safe inside HTML element content and quoted attribute values.
std::string html_escape(std::string_view text);

// The text as UTF-8: valid sequences kept, any other byte read as Latin-1.
std::string valid_utf8(std::string_view text);
// The same without a copy where the text is plain ASCII: the text itself,
// else valid_utf8 of it held in scratch.
std::string_view as_utf8(std::string_view text, std::string& scratch);

}  // namespace report
