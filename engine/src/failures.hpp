// The two early ends of a run: data structure errors and internal errors.
#pragma once

#include <cstdint>

#include "run.hpp"

namespace engine {

// Reports the data structure error of the current line; returns only
// under -y outside batch mode.
void structure_error(Run& run, const char* message);
[[noreturn]] void internal_error(Run& run, uint32_t number);

}  // namespace engine
