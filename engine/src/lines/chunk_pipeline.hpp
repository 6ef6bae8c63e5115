// Lines validated on several threads and taken in line order: a reader
// cuts the input into chunks of whole lines, workers each validate a chunk
// into its own results, and the calling thread merges the chunks in order.
// Chunks in flight are limited, so memory stays bounded whatever the input.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "input/line_reader.hpp"
#include "input/line_source.hpp"

namespace engine {

// What a worker leaves in a chunk for the merge; the worker's own type.
struct ChunkResults {
    virtual ~ChunkResults() = default;
};

struct Chunk {
    unsigned long first_line = 0;  // line number of lines[0]
    std::vector<char> text;        // the lines' texts, one after another
    std::vector<size_t> offsets;
    std::vector<LineRead> lines;
    bool last = false;                      // no line follows (end of input or a read failure)
    std::unique_ptr<ChunkResults> results;  // kept from chunk to chunk for reuse
    std::exception_ptr failure;             // thrown by the worker, rethrown at the merge
    bool done = false;                      // validated (pipeline's lock)

    const char* line_text(size_t k) const { return text.data() + offsets[k]; }
};

class ChunkWorker {
public:
    virtual ~ChunkWorker() = default;
    // Validates the chunk's lines into chunk.results.
    virtual void work(Chunk& chunk) = 0;
};

class ChunkMerger {
public:
    virtual ~ChunkMerger() = default;
    // Takes the chunk's lines in order and returns how many it took; fewer
    // than all stops the pipeline before the first line not taken.
    virtual size_t merge(Chunk& chunk) = 0;
};

struct PipelineOptions {
    uint32_t max_line = 4095;  // characters kept of a line, as LineReader::next
    uint32_t chunk_lines = 1024;
    // When set, the lines of each new chunk (at most chunk_lines), so that
    // the merger can keep chunks small when lines make much output.
    const std::atomic<uint32_t>* lines_per_chunk = nullptr;
    size_t chunk_bytes = 256 * 1024;  // a chunk ends at whichever comes first
    uint32_t chunks_in_flight = 8;    // read, being validated or waiting for the merge
};

enum class PipelineEnd {
    input_end,  // every line was merged; source.failed() tells a read failure
    stopped,    // the merger stopped; the lines it did not take are handed back to source
    no_threads,  // no thread could be started; any line read is handed back to source
};

// Runs one parallel stretch from the source's next line, which is line
// first_line, with one thread per worker. Exceptions of the workers and the
// merger reach the caller after every thread has ended, a worker's only
// when the merge reaches its chunk.
PipelineEnd run_pipeline(LineSource& source, unsigned long first_line, const PipelineOptions& options,
                         const std::vector<ChunkWorker*>& workers, ChunkMerger& merger);

}  // namespace engine
