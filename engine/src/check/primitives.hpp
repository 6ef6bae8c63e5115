// Engine-internal primitives the programs do not call.
#pragma once

#include <cstdint>

#include "line_context.hpp"

namespace engine {

// The field's text left-justified in its width (dates as dd/mm/yyyy).
const char* padded_field_text(LineContext& line, uint32_t index);

}  // namespace engine
