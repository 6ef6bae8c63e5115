// The string pool and the growth and lookup of code lists.
#pragma once

#include "run.hpp"

namespace engine {

const char* stralloc(Run& run, const char* text);
int add_code(Run& run, CodeList& list, const char* text);

}  // namespace engine
