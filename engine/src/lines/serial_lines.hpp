// The single-threaded loop over the data file's lines.
#pragma once

#include <cstdint>

#include "input/line_source.hpp"
#include "run.hpp"

namespace engine {

enum class LinesEnd {
    input_end,    // every line read was validated
    error_limit,  // the error limit stopped the run before a line
    go_parallel,  // (single-threaded stretch only) lines may go to the threads again
};

// The single-threaded loop from the source's next line; with resume_after
// not 0 it returns go_parallel once that many lines in a row have raised no
// data structure error and the warnings limit is not about to be met.
LinesEnd validate_serially(Run& run, LineSource& source, uint32_t resume_after);

}  // namespace engine
