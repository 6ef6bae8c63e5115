// The short rule-text file: plain text source <-> binary form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ruletext {

constexpr size_t kTextSize = 32;

struct Entry {
    uint32_t rule;
    std::string text;  // at most kTextSize characters
};

// Parses the source text; on failure returns false with "line N: why" in error.
bool parse_source(const std::string& source, std::vector<Entry>& entries, std::string& error);

// Count, rule numbers, then NUL-padded texts; integers big-endian.
std::string encode(const std::vector<Entry>& entries);

// False with a reason when the bytes are not a whole short-text file.
bool decode(const std::string& bytes, std::vector<Entry>& entries, std::string& error);

// One "rule text" line per entry, the form parse_source reads.
std::string to_source(const std::vector<Entry>& entries);

}  // namespace ruletext
