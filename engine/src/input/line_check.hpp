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

// Takes the line's length as read and clears the line end; returns the
// length of the text before it.
uint32_t strip_line_end(LineContext& line, const LineRead& read);

// Folds the characters of the line's text (text_end of them) into its
// checksum and reports each illegal one. Returns the length of the text the
// fields read: up to text_end, or to the first NUL byte.
uint32_t check_text(LineContext& line, uint32_t text_end, StructureErrors& errors);
// check_text of a text known to hold an illegal character.
uint32_t check_illegal_text(LineContext& line, uint32_t text_end, StructureErrors& errors);

}  // namespace engine
