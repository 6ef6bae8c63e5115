// The fast path of the per-line character check.
#pragma once

#include <cstdint>

namespace engine {

// When every character of text is printable ASCII (space to 127), folds the
// non-blank ones into sum and returns true; otherwise leaves sum alone and
// returns false so the caller can report each illegal character.
bool fold_legal_text(const char* text, uint32_t length, uint8_t& sum);

}  // namespace engine
