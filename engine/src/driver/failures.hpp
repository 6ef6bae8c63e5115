// The two early ends of a run: data structure errors and internal errors.
#pragma once

#include <cstdint>

#include "run.hpp"

namespace engine {

// Reports the data structure error of the current line; returns only
// under -y outside batch mode.
void structure_error(Run& run, const char* message);
[[noreturn]] void internal_error(Run& run, uint32_t number);
// For a run that could not even be built: reports the error as the mode
// the command line asks for would, and returns the exit status.
int internal_error_before_run(const Console& con, int argc, char** argv, uint32_t number) noexcept;
struct InfoFileError;
// An information or control file that could not be read or rewritten.
[[noreturn]] void info_file_failed(Run& run, const InfoFileError& failure);

}  // namespace engine
