// The two early ends of a run: data structure errors, and the failures
// that end it with an internal error.
#pragma once

#include <cstdint>

#include "failure.hpp"
#include "run.hpp"

namespace engine {

// Reports the data structure error of the current line; returns only
// under -y outside batch mode.
void structure_error(Run& run, const char* message);

// Reports the failure as its kind says and ends the run (RunEnd).
[[noreturn]] void report_failure(Run& run, const Failure& failure);

// Runs step; a failure it raises, or memory it cannot have, is reported
// and ends the run.
template <typename Step>
void reporting_failures(Run& run, Step&& step) {
    try {
        step();
    } catch (const Failure& failure) {
        report_failure(run, failure);
    } catch (const std::bad_alloc&) {
        report_failure(run, Failure{FailureKind::out_of_memory, {}});
    }
}

// For a run that could not even be built: reports running out of memory as
// the mode the command line asks for would, and returns the exit status.
int out_of_memory_before_run(const Console& con, int argc, char** argv) noexcept;

}  // namespace engine
