// The whole run of a program, from its command line to its exit status.
#pragma once

#include "run.hpp"

namespace engine {

// Runs the whole program and returns the process exit status it would end
// with (-1 for usage and internal errors outside batch mode).
int engine_run(const RecordDef& def, int argc, char** argv, const Console& console = Console{});

}  // namespace engine
