// The data and output files of a run.
#pragma once

#include <cstdio>
#include <string>

#include "run.hpp"

namespace engine {

void open_run_files(Run& run);
void delete_info_file(const Run& run);
// Closes an output stream; a failed write is "Can't write" + IERR_FOUTPUT.
void close_output(Run& run, FILE*& stream, const std::string& name);
// Closes whatever is still open, for a run that ends early or normally.
void close_run_files(Run& run);

// A directory opens fine with stdio on some systems but cannot be read.
FILE* open_for_reading(const std::string& name, const char* mode);
// Whether a file that cannot be opened is named on the console in batch mode.
enum class InBatchMode { reported, silent };
// "Can't open: name" and the internal error.
[[noreturn]] void cannot_open(Run& run, const std::string& name, uint32_t error,
                              InBatchMode batch = InBatchMode::reported);

}  // namespace engine
