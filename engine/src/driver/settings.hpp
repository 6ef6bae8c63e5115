// Command-line switches into RunSettings, and the usage text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "failure.hpp"
#include "run.hpp"

namespace engine {

// A switch the run cannot take: the settings read so far (they decide how
// the failure is reported) and the failure.
struct BadCommandLine {
    RunSettings settings;
    Failure failure;
};

// The settings the arguments ask for, every implication applied. Throws
// BadCommandLine, or RunEnd after the usage text when there are no arguments.
RunSettings parse_command_line(const RecordDef& def, int argc, char** argv, const Console& con,
                               const std::string& program_name);

// The run's settings and error layout from its command line; a bad switch
// is reported as its failure.
void read_settings(Run& run, int argc, char** argv);

// Every way one switch changes another, in one place.
void apply_implications(const RecordDef& def, RunSettings& set);

// The program's title and the rules it validates by: a run names its
// program, the usage text (program_name null) does not.
void write_banner(const RecordDef& def, FILE* err, const char* program_name);

[[noreturn]] void show_usage(const RecordDef& def, const Console& con, const std::string& program_name);

}  // namespace engine
