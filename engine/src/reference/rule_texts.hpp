// Short rule texts (binary file, loaded once) and long rule texts (a
// comma-separated file scanned per lookup).
#pragma once

#include <cstdint>

#include "line_context.hpp"

namespace engine {

struct Run;

void load_rule_texts(Run& run);
// The rule's short text, in buf.
const char* short_text(const RunShared& shared, uint32_t rule, char (&buf)[kShortTextSize + 1]);
const char* long_text(Run& run, uint32_t rule);

}  // namespace engine
