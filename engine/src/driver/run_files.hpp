// The data and output files of a run.
#pragma once

#include <cstdio>
#include <string>

#include "run.hpp"

namespace engine {

void open_run_files(Run& run);
// Before any output is touched: what an earlier run left in the
// information file goes, replaced by this run's first write under its lock
// (removed when the run could not lock it); a file that cannot be replaced
// ends the run.
void discard_stale_info_file(Run& run);
// After the last line, told whether a read failed before the run stopped
// reading (a failure met only by reading ahead of the error limit does not
// count): a read error or a data file that changed while it was read
// raises a failure.
void finish_reading_data(Run& run, bool read_failed);
// The data file, when a regular file, is no longer the size or age it was
// when opened.
bool data_file_changed(const Run& run);
// Closes an output stream; a failed write raises cannot_write.
void close_output(Run& run, FILE*& stream, const std::string& name);
// A failed write to the console streams raises cannot_write.
void check_console(Run& run);
// End of a run that goes well: closes the data and output files, checking
// each, and writes the batch rule summary once the others are whole.
void close_outputs(Run& run);
// Flushes and checks every batch output before a run records its result.
void close_batch_outputs(Run& run);
// Closes whatever is still open, for a run that ends early or normally; a
// failed run takes back the summaries' claims of no errors.
void close_run_files(Run& run, bool failed);

}  // namespace engine
