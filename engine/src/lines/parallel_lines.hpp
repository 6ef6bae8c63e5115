// The loops over the data file's lines. On several threads each worker
// validates whole chunks in a line context of its own and the calling
// thread merges their bytes and counts in line order, so every output is
// what one thread writes. A line whose handling needs the run's exact state
// (a data structure error, batch mode's warnings limit) goes back to the
// single-threaded loop, which goes on from it.
#pragma once

#include <cstdint>

#include "lines/serial_lines.hpp"

namespace engine {

struct ThreadPlan {
    uint32_t threads = 1;         // 1: the single-threaded loop only
    uint32_t chunk_lines = 1024;  // the most lines in a chunk
    bool fixed_chunks = false;    // every chunk has chunk_lines lines (tests)
};

// How the run's lines are validated: --threads (every hardware thread by
// default), and the chunk size a test may set in the environment.
ThreadPlan plan_threads(const Run& run);

// Every line from the source's next, on plan.threads workers with
// single-threaded stretches where needed.
LinesEnd validate_in_parallel(Run& run, LineSource& source, const ThreadPlan& plan);

}  // namespace engine
