// The string pool, the code lists and their three loaders.
#pragma once

#include "run.hpp"

namespace engine {

const char* stralloc(Run& run, const char* text);
int add_code(Run& run, CodeList& list, const char* text);
int load_valid_entries(Run& run);
int load_subject_codes(Run& run);
int load_postcodes(Run& run);

}  // namespace engine
