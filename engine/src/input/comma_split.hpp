// The comma split of a line without double quotes, in one pass of 16-byte
// masks. Lines with a quote need the quote rules and go to the full
// splitter, which gives the same boundaries on every other line.
#pragma once

#include <cstdint>

#include "engine/pass_check.hpp"

namespace engine {

constexpr int kNeedsFullSplit = -2;

// Splits text (length characters, no NUL among them) into at most row_count
// fields as it scans: each of the first row_count - 1 commas becomes a NUL
// and each field's span is written to spans, those the text does not reach
// empty at its end. Returns the fields found (1 to row_count), or
// kNeedsFullSplit, the text as it was, when it holds a double quote.
int split_plain_commas(char* text, uint32_t length, FieldSpan* spans, int row_count);

}  // namespace engine
