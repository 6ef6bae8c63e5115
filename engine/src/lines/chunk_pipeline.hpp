// Lines validated on several threads and taken in line order: the input is
// cut into chunks of whole lines, workers each validate a chunk into its
// own results, and the calling thread merges the chunks in order. A pipe is
// cut by one reader thread that copies its lines; a regular file is read by
// the workers themselves, each a block of its bytes (input/block_lines), so
// no single thread reads every line. Chunks in flight are limited, so
// memory stays bounded whatever the input.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "input/block_lines.hpp"
#include "input/line_reader.hpp"
#include "input/line_source.hpp"

namespace engine {

// What a worker leaves in a chunk for the merge; the worker's own type.
struct ChunkResults {
    virtual ~ChunkResults() = default;
};

struct Chunk : BlockLines {
    unsigned long first_line = 0;           // line number of lines[0]
    bool last = false;                      // no line follows (end of input or a read failure)
    std::unique_ptr<ChunkResults> results;  // kept from chunk to chunk for reuse
    std::exception_ptr failure;             // thrown by the worker, rethrown at the merge
    uint64_t input_bytes = 0;               // of the input the chunk covers

    // The pipeline's, under its lock.
    uint64_t from = 0, to = 0;  // a block's bytes
    bool counted = false;       // its lines are known
    bool helping = false;       // another worker counts its lines
    bool told = false;          // that worker's count is in
    size_t told_lines = 0;
    bool numbered = false;      // first_line is known
    bool done = false;          // validated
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

// A regular file the workers read in blocks, from the source's offset.
struct BlockInput {
    int fd = -1;
    uint64_t end = 0;  // the file's size when opened; a file that changes is caught at the end of the run
};

struct PipelineOptions {
    uint32_t max_line = 4095;  // characters kept of a line, as LineReader::next
    uint32_t chunk_lines = 1024;
    // When set, the lines of each new chunk (at most chunk_lines), so that
    // the merger can keep chunks small when lines make much output.
    const std::atomic<uint32_t>* lines_per_chunk = nullptr;
    size_t chunk_bytes = 256 * 1024;  // a chunk ends at whichever comes first
    uint32_t chunks_in_flight = 8;    // read, being validated or waiting for the merge
    // When set, chunks are blocks of this file of at most chunk_bytes each
    // (bytes_per_block when set), however many lines.
    const BlockInput* blocks = nullptr;
    const std::atomic<uint64_t>* bytes_per_block = nullptr;
};

enum class PipelineEnd {
    input_end,   // every line was merged; source.failed() tells a read failure
    stopped,     // the merger stopped; the source goes on from the first line it did not take
    no_threads,  // no thread could be started; the source goes on from the first line
};

// Runs one parallel stretch from the source's next line, which is line
// first_line, with one thread per worker. Exceptions of the workers and the
// merger reach the caller after every thread has ended, a worker's only
// when the merge reaches its chunk.
PipelineEnd run_pipeline(LineSource& source, unsigned long first_line, const PipelineOptions& options,
                         const std::vector<ChunkWorker*>& workers, ChunkMerger& merger);

}  // namespace engine
