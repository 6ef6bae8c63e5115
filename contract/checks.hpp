// The field checks the contract validators are written with. Each
// validator is a template over its check context: the exact one that
// raises, or the pass test that only says whether anything would be raised.
#pragma once

#include <cstdint>

#include "contract_fields.hpp"
#include "engine/field_checks.hpp"

namespace contract {

using engine::between;
using engine::character;
using engine::code_only;
using engine::is;
using engine::number_before;
using engine::number_in;
using engine::of;
using engine::valid_code;

}  // namespace contract
