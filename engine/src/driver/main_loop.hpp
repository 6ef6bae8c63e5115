// The whole run of a program, from its command line to its exit status.
#pragma once

#include <memory>

#include "run.hpp"

namespace engine {

// Runs the whole program and returns the process exit status it would end
// with (-1 for usage and internal errors outside batch mode).
// shared_tables: loaded by load_reference_tables for the same switches,
// and only read by the run.
int engine_run(const RecordDef& def, int argc, char** argv, const Console& console = Console{},
               ReferenceTables* shared_tables = nullptr);

// Loads the reference tables as a run with this command line would, in
// the current directory, for runs to share; null when they cannot be.
std::unique_ptr<ReferenceTables> load_reference_tables(const RecordDef& def, int argc, char** argv);

}  // namespace engine
