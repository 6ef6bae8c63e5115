// The comma split of a line without double quotes, in one pass of 16-byte
// masks, which can check the line's characters on the way. Lines with a
// quote need the quote rules and go to the full splitter, which gives the
// same boundaries on every other line.
#pragma once

#include <cstdint>

#include "engine/pass_check.hpp"
#include "limits.hpp"

namespace engine {

constexpr int kNeedsFullSplit = -2;
constexpr int kIllegalText = -3;

// Bytes past a text's length that the split reads (and ignores): the text's
// buffer must hold them, as the line buffer does.
constexpr uint32_t kSplitReadsPast = 15;

// Splits text (length characters, no NUL among them) into at most row_count
// fields as it scans: each of the first row_count - 1 commas becomes a NUL
// and each field's span is written to spans, those the text does not reach
// empty at its end. spans holds row_count + kSpanSlack entries, the last
// of them for the split's own use. Returns the fields found (1 to row_count), or
// kNeedsFullSplit, the text as it was, when it holds a double quote.
int split_plain_commas(char* text, uint32_t length, FieldSpan* spans, int row_count);

// The same split of any text, which also folds the text's characters into
// sum as fold_legal_text does. Returns kIllegalText, with the text and sum
// as they were, when a character is outside blank to 127; kNeedsFullSplit,
// the text as it was and sum folded, for a legal text with a double quote.
int check_and_split_plain_commas(char* text, uint32_t length, uint8_t& sum, FieldSpan* spans, int row_count);

}  // namespace engine
