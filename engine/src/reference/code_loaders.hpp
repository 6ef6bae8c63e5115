// The three loaders of the reference code lists.
#pragma once

#include "run.hpp"

namespace engine {

// The index of the field named name, or kNoField.
uint32_t field_index(const RecordDef& def, const char* name);

int load_valid_entries(Run& run);
int load_subject_codes(Run& run);
int load_postcodes(Run& run);

}  // namespace engine
