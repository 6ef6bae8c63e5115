// The per-line character check.
#pragma once

#include <cstdint>

#include "input/line_reader.hpp"
#include "line_context.hpp"

namespace engine {

// When every character of text is printable ASCII (space to 127), folds the
// non-blank ones into sum and returns true; otherwise leaves sum alone and
// returns false so the caller can report each illegal character.
bool fold_legal_text(const char* text, uint32_t length, uint8_t& sum);

// Strips the line end, folds the line's characters into its checksum and
// reports each illegal one. Returns the length of the text the fields read:
// up to the line end, or to the first NUL byte.
uint32_t check_line(LineContext& line, const LineRead& read, StructureErrors& errors);

}  // namespace engine
