// The staff record (93041): field table, rule catalogue, file names.
#pragma once

#include "engine/engine.hpp"

namespace staff {

const engine::RecordDef& record();

}  // namespace staff
