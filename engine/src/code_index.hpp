// Hash indexes over the loaded code lists, so that membership costs the
// same whatever a list's length. Answers equal those of a linear scan.
#pragma once

#include "run_state.hpp"

namespace engine {

// Builds (or rebuilds) the index of one list held in the run state.
void index_code_list(const FLD& row);

// 1/0 when the row has an up-to-date index, -1 when it has none.
int indexed_lookup(const FLD& row, const char* text);

}  // namespace engine
