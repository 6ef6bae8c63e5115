// The contract record (93042): field table, rule catalogue, file names.
#pragma once

#include "engine/engine.hpp"

namespace contract {

const engine::RecordDef& record();

}  // namespace contract
