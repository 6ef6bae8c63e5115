// One field's validator, its error lines and counts, and the field dump.
#pragma once

#include <cstdint>

#include "line_context.hpp"

namespace engine {

// Runs field index's validator; returns the rule counted as an error, or 0.
uint32_t validate_field(LineContext& line, uint32_t index);
// One field of the batch dump, given what validate_field returned for it.
void dump_field(LineContext& line, uint32_t index, uint32_t result);
// Every field of the line, as the settings ask; every_field is
// every_field_validated(settings), worked out once per loop.
void validate_line(LineContext& line, bool every_field);
bool every_field_validated(const RunSettings& set);

bool pass_test_applies(const RecordDef& def);
// The fields of the split line whose pass test fails (bit k for field k),
// for a record whose pass test applies.
uint64_t fields_left_by_pass_test(LineContext& line);
// For the tests: the first field whose pass test lets it through although
// its exact validator raises a rule, or kNoField when there is none.
uint32_t pass_disagreement(LineContext& line);

}  // namespace engine
