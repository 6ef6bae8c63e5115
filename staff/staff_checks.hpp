// The field checks the staff validators are written with. Each validator
// is a template over its check context: the exact one that raises, or the
// pass test that only says whether anything would be raised.
#pragma once

#include <cstdint>

#include "engine/field_checks.hpp"
#include "staff_fields.hpp"

namespace staff {

using engine::code_in;
using engine::code_only;
using engine::FieldDate;
using engine::is;
using engine::is_any;
using engine::number_before;
using engine::number_in;
using engine::of;
using engine::subject_code;
using engine::valid_code;

// Eight digits that also read as a date; date is the field's own, read once.
template <class Check>
bool yyyymmdd(Check& c, uint32_t field, const FieldDate& date) {
    return engine::field_matches(c, field, "nnnnnnnn") && !date.none();
}

}  // namespace staff
