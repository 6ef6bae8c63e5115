// The data and output files of a run.
#pragma once

#include <cstdio>
#include <string>

#include "run.hpp"

namespace engine {

class LineReader;

void open_run_files(Run& run);
// Empties the information file at the start; one that cannot be emptied
// ends the run ("Can't write" + IERR_FOUTPUT).
void delete_info_file(Run& run);
// After the last line: a read error or a data file that changed while it
// was read ends the run with IERR_FINPUT.
void finish_reading_data(Run& run, const LineReader& reader);
// The same, told whether a read failed before the run stopped reading (a
// failure met only by reading ahead of the error limit does not count).
void finish_reading_data(Run& run, bool read_failed);
// Closes an output stream; a failed write is "Can't write" + IERR_FOUTPUT.
void close_output(Run& run, FILE*& stream, const std::string& name);
// A failed write to the console streams is "Can't write" + IERR_FOUTPUT.
void check_console(Run& run);
// End of a run that goes well: closes the data and output files, checking
// each, and writes the batch rule summary once the others are whole.
void close_outputs(Run& run);
// Flushes and checks every batch output before a run records its result.
void close_batch_outputs(Run& run);
// Closes whatever is still open, for a run that ends early or normally; a
// failed run takes back the summaries' claims of no errors.
void close_run_files(Run& run, bool failed);

// A directory opens fine with stdio on some systems but cannot be read.
FILE* open_for_reading(const std::string& name, const char* mode);
// Whether a file that cannot be opened is named on the console in batch mode.
enum class InBatchMode { reported, silent };
// "Can't open: name" and the internal error.
[[noreturn]] void cannot_open(Run& run, const std::string& name, uint32_t error,
                              InBatchMode batch = InBatchMode::reported);

}  // namespace engine
