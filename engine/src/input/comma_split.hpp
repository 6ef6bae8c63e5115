// The comma split of a line without double quotes, in one pass of 16-byte
// masks. Lines with a quote need the quote rules and go to the full
// splitter, which gives the same boundaries on every other line.
#pragma once

#include <cstdint>

namespace engine {

struct FieldBounds {
    uint32_t start;
    uint32_t end;  // column of the field's terminating NUL
};

constexpr int kNeedsFullSplit = -2;

// The columns of the commas that split text (length characters, no NUL
// among them) into at most row_count fields: found - 1 of them, in cuts.
// Returns the fields found (1 to row_count), or kNeedsFullSplit when the
// text holds a double quote. Writes nothing into the text.
int find_plain_commas(const char* text, uint32_t length, uint32_t* cuts, int row_count);

// find_plain_commas with the cuts made (it allocates: not for the per-line
// path). Splits text (length characters, no NUL among them) into at most
// row_count fields: each of the first row_count - 1 commas becomes a NUL,
// the last field runs to the end, and fields the line does not reach are
// empty at its end. Returns the fields found (1 to row_count), or
// kNeedsFullSplit, leaving the text untouched, when it holds a double quote.
int split_plain_commas(char* text, uint32_t length, FieldBounds* bounds, int row_count);

}  // namespace engine
