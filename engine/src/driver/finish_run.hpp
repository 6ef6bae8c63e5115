// End of run: console summary, statistics keys and the control file.
#pragma once

#include "run.hpp"

namespace engine {

void finish_run(Run& run, char** argv, int argc);

}  // namespace engine
