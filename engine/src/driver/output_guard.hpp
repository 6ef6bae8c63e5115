// No output may replace an input of the run, or another of its outputs:
// the run is refused before anything is opened for writing.
#pragma once

#include <string>
#include <vector>

#include "run.hpp"

namespace engine {

// The files the run reads: the data file and every reference file, under
// each name it may be found by.
std::vector<std::string> run_inputs(const Run& run);

// Raises a failure naming the first output that is an input or another
// output: the same file (device and inode), or, for one not made yet, the
// same name.
void refuse_outputs_over_inputs(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs);

}  // namespace engine
