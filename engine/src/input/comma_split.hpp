// The comma split of a line without double quotes, in one pass of 16-byte
// masks. Lines with a quote need the quote rules and go to the full
// splitter, which gives the same boundaries on every other line.
#pragma once

#include <cstdint>

namespace engine {

constexpr int kNeedsFullSplit = -2;

// The columns of the commas that split text (length characters, no NUL
// among them) into at most row_count fields: found - 1 of them, in cuts.
// Returns the fields found (1 to row_count), or kNeedsFullSplit when the
// text holds a double quote. Writes nothing into the text.
int find_plain_commas(const char* text, uint32_t length, uint32_t* cuts, int row_count);

}  // namespace engine
