// Lines validated on worker threads and merged in line order.
#include "lines/parallel_lines.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "files/platform_files.hpp"
#include "lines/chunk_pipeline.hpp"
#include "lines/line_merge.hpp"
#include "lines/line_step.hpp"

namespace engine {
namespace {

// Smaller data files are read faster than threads start.
constexpr uintmax_t kParallelFromBytes = 1 << 20;
constexpr uint32_t kChunkLines = 4096;
// Chunks start small and grow while their output stays near this, so that
// memory stays bounded however many error lines the records make.
constexpr size_t kChunkOutputBudget = 512 * 1024;
constexpr uint32_t kFirstChunkLines = 32;
constexpr size_t kChunkBytes = 1 << 20;
// Blocks of a regular file: large enough that a worker spends its time on
// lines, small enough that every block in flight stays within memory.
constexpr uint64_t kBlockBytes = 256 * 1024;
constexpr uint64_t kBlockOutputBudget = 256 * 1024;
constexpr uint64_t kFirstBlockBytes = 16 * 1024;
constexpr size_t kChunkStructureBudget = 256 * 1024;
// A test's chunk of n lines is a block of n times this many bytes, so that
// block ends fall everywhere in lines of every length.
constexpr uint64_t kTestBlockBytesPerLine = 61;
// --threads may ask for this many however few hardware threads there are.
constexpr uint32_t kFewestThreadsAllowed = 8;

// A data structure error met on a worker: the line is left to the
// single-threaded loop.
struct Deferred {};

// Under -y, where a data structure error ends nothing and asks nothing of
// the user, a worker's line keeps its messages, each ending in a NUL, for
// the merge to report in line order; any other run defers the line, and so
// does a chunk whose messages fill room (a line may hold thousands).
class WorkerErrors final : public StructureErrors {
public:
    explicit WorkerErrors(const RunSettings& set)
        : keep_(set.allow_structure_errors && !set.batch_mode && !set.wait_for_key) {}
    void structure_error(const char* message) override {
        const size_t n = std::strlen(message) + 1;
        if (!keep_ || kept.size() + n > room) throw Deferred{};
        kept.append(message, n);
    }
    std::string kept;
    size_t room = 0;

private:
    const bool keep_;
};

struct LineDone {
    size_t ends[kStreams];  // where the line's bytes end in each stream's buffer
    size_t hits_end;
    size_t structure_end;  // where its data structure errors end in structure_errors
    uint32_t errors;
    uint32_t warnings;
    uint8_t checksum;
    bool warnings_notice;
};

struct ChunkDone final : ChunkResults {
    std::string bytes[kStreams];
    std::vector<RuleHit> hits;
    std::string structure_errors;
    std::vector<LineDone> lines;
    size_t deferred_at = 0;  // the first line left to the single-threaded loop
    char institution[5] = {};

    // Line k as the merge takes it.
    LineResult result(size_t k, unsigned long first_line) const {
        const LineDone& d = lines[k];
        LineResult r;
        for (int s = 0; s < kStreams; ++s) {
            const size_t from = k == 0 ? 0 : lines[k - 1].ends[s];
            r.bytes[s] = std::string_view(bytes[s]).substr(from, d.ends[s] - from);
        }
        const size_t hits_from = k == 0 ? 0 : lines[k - 1].hits_end;
        r.hits = hits.data() + hits_from;
        r.hit_count = d.hits_end - hits_from;
        const size_t structure_from = k == 0 ? 0 : lines[k - 1].structure_end;
        r.structure_errors = std::string_view(structure_errors).substr(structure_from, d.structure_end - structure_from);
        r.errors = d.errors;
        r.warnings = d.warnings;
        r.checksum = d.checksum;
        r.warnings_notice = d.warnings_notice;
        if (first_line + k == 1) r.institution = institution;
        return r;
    }
};

class LineWorker final : public ChunkWorker {
public:
    explicit LineWorker(const RunShared& shared) : line_(shared), step_(line_), errors_(shared.settings) {}

    // The run's warnings count and notice the chunk's lines are validated
    // with; the merge takes a line only where they give what the run's own
    // would.
    void assume(uint64_t warnings, bool notice) {
        warnings_ = warnings;
        notice_ = notice;
    }

    void work(Chunk& chunk) override {
        if (!chunk.results) chunk.results = std::make_unique<ChunkDone>();
        auto& done = static_cast<ChunkDone&>(*chunk.results);
        for (std::string& b : done.bytes) b.clear();
        done.hits.clear();
        done.structure_errors.clear();
        done.lines.clear();
        done.deferred_at = chunk.lines.size();
        for (size_t k = 0; k < chunk.lines.size(); ++k) {
            const LineRead& read = chunk.lines[k];
            std::memcpy(step_.fresh_text(), chunk.line_text(k), read.length);
            errors_.kept.clear();
            errors_.room = kChunkStructureBudget - std::min(done.structure_errors.size(), kChunkStructureBudget);
            try {
                step_.run(chunk.first_line + k, warnings_, notice_, read, errors_);
            } catch (const Deferred&) {
                done.deferred_at = k;
                return;
            }
            LineResult r = step_.result();
            r.structure_errors = errors_.kept;
            keep(done, r);
        }
    }

private:
    static void keep(ChunkDone& done, const LineResult& r) {
        LineDone d{};
        for (int s = 0; s < kStreams; ++s) {
            done.bytes[s] += r.bytes[s];
            d.ends[s] = done.bytes[s].size();
        }
        done.hits.insert(done.hits.end(), r.hits, r.hits + r.hit_count);
        d.hits_end = done.hits.size();
        done.structure_errors += r.structure_errors;
        d.structure_end = done.structure_errors.size();
        d.errors = r.errors;
        d.warnings = r.warnings;
        d.checksum = r.checksum;
        d.warnings_notice = r.warnings_notice;
        if (r.institution) std::memcpy(done.institution, r.institution, sizeof done.institution);
        done.lines.push_back(d);
    }

    LineContext line_;
    LineStep step_;
    WorkerErrors errors_;
    uint64_t warnings_ = 0;
    bool notice_ = false;
};

// The size of the chunks to come, set by the merge from the output of the
// last: lines for the copying reader, bytes for blocks.
struct ChunkSizes {
    std::atomic<uint32_t> lines{kFirstChunkLines};
    std::atomic<uint64_t> bytes{kFirstBlockBytes};
    uint32_t most_lines = kChunkLines;
    uint64_t most_bytes = kBlockBytes;

    void follow(const Chunk& chunk, size_t lines_done, size_t output_bytes) {
        if (lines_done == 0) return;
        const size_t per_line = output_bytes / lines_done + 1;
        const size_t fit = kChunkOutputBudget / per_line;
        this->lines.store(fit < 1 ? 1 : fit > most_lines ? most_lines : static_cast<uint32_t>(fit),
                          std::memory_order_relaxed);
        const uint64_t input = chunk.input_bytes ? chunk.input_bytes : 1;
        const uint64_t fit_bytes = output_bytes == 0 ? most_bytes : kBlockOutputBudget * input / output_bytes;
        this->bytes.store(fit_bytes > most_bytes ? most_bytes : fit_bytes, std::memory_order_relaxed);
    }
};

// Takes validated chunks into the run in line order, as the single-threaded
// loop would take their lines, and stops before the first line it cannot.
class LineMerger final : public ChunkMerger {
public:
    LineMerger(Run& run, bool notice_written, ChunkSizes* sizes)
        : run_(run), merge_(run), notice_written_(notice_written), sizes_(sizes) {}

    bool error_limit_reached() const { return error_limit_; }

    size_t merge(Chunk& chunk) override {
        const auto& done = static_cast<const ChunkDone&>(*chunk.results);
        size_t taken = 0;
        for (; taken < done.deferred_at; ++taken) {
            if (merge_.limit_reached()) {
                error_limit_ = true;
                break;
            }
            const LineResult line = done.result(taken, chunk.first_line);
            if (run_.settings().batch_mode && !warnings_as_assumed(line)) break;
            merge_.take(line);
        }
        merge_.flush();
        if (sizes_) {
            size_t bytes = 0;
            for (const std::string& b : done.bytes) bytes += b.size();
            bytes += done.structure_errors.size();
            sizes_->follow(chunk, done.lines.size(), bytes);
        }
        return taken;
    }

private:
    // In batch mode a line with a breach consults the warnings limit; the
    // worker assumed the run's count was 0 (or, once the notice is written,
    // that every later warning is past the limit).
    bool warnings_as_assumed(const LineResult& line) const {
        if (line.bytes[kErrorLines].empty()) return true;  // no breach: the limit was not read
        if (notice_written_) return true;
        return run_.totals.warnings + line.warnings < run_.settings().max_warnings;
    }

    Run& run_;
    RunMerge merge_;
    const bool notice_written_;
    ChunkSizes* const sizes_;
    bool error_limit_ = false;
};

// A regular file still as it was when opened is read in blocks by the
// workers; any other input by one reader that copies its lines.
bool read_in_blocks(const Run& run, const LineSource& source, BlockInput& input) {
    const RunFiles& files = run.files;
    if (!files.data_facts_known || source.offset() < 0) return false;
    input.fd = platform::descriptor_of(files.data);
    platform::FileFacts now;
    if (input.fd < 0 || !platform::facts_of(input.fd, now) || now.size != files.data_facts.size ||
        now.modified_ns != files.data_facts.modified_ns)
        return false;
    input.end = now.size;
    return true;
}

// A positive whole number, or 0.
uint32_t chunk_lines_from(const char* text) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 10);
    if (end == text || *end != '\0' || text[0] == '-' || v == 0 || v > (1u << 20)) return 0;
    return static_cast<uint32_t>(v);
}

}  // namespace

ThreadPlan plan_threads(const Run& run) {
    const RunSettings& set = run.settings();
    ThreadPlan plan;
    // Threads beyond the machine's own only cost memory.
    const uint32_t hardware = std::thread::hardware_concurrency();
    uint32_t threads = set.threads == 0 ? hardware : set.threads;
    const uint32_t most = hardware > kFewestThreadsAllowed ? hardware : kFewestThreadsAllowed;
    if (threads > most) threads = most;
    if (threads <= 1) return plan;
    plan.chunk_lines = kChunkLines;
    // Tests cut the file into chunks of a few lines, however small it is.
    if (const char* text = std::getenv("VALIDATOR_CHUNK_LINES")) {
        if (const uint32_t lines = chunk_lines_from(text)) {
            plan.threads = threads;
            plan.chunk_lines = lines;
            plan.fixed_chunks = true;
            return plan;
        }
    }
    const RunFiles& files = run.files;
    if (files.data_facts_known && files.data_facts.size < kParallelFromBytes) return plan;
    plan.threads = threads;
    return plan;
}

LinesEnd validate_in_parallel(Run& run, LineSource& source, const ThreadPlan& plan) {
    std::vector<std::unique_ptr<LineWorker>> workers;
    std::vector<ChunkWorker*> pointers;
    for (uint32_t k = 0; k < plan.threads; ++k) {
        workers.push_back(std::make_unique<LineWorker>(run.shared));
        pointers.push_back(workers.back().get());
    }
    ChunkSizes sizes;
    sizes.most_lines = plan.chunk_lines;
    if (sizes.lines > plan.chunk_lines) sizes.lines = plan.chunk_lines;
    BlockInput input;
    bool blocks = read_in_blocks(run, source, input);
    PipelineOptions options;
    options.max_line = kMaxLineText;
    options.chunk_lines = plan.chunk_lines;
    options.chunks_in_flight = plan.threads + 3;
    if (!plan.fixed_chunks) {
        options.lines_per_chunk = &sizes.lines;
        options.bytes_per_block = &sizes.bytes;
    }
    for (;;) {
        // A file that changed while read is read by the copying reader from
        // here on; the end of the run reports the change.
        if (blocks && run.line_being_read != 1) blocks = read_in_blocks(run, source, input);
        options.blocks = blocks ? &input : nullptr;
        options.chunk_bytes = !blocks ? kChunkBytes : plan.fixed_chunks ? plan.chunk_lines * kTestBlockBytesPerLine
                                                                       : kBlockBytes;
        // Enough blocks in flight that a worker the machine holds back does
        // not stall the others.
        options.chunks_in_flight = blocks ? 3 * plan.threads + 2 : plan.threads + 3;
        const bool notice = run.totals.warnings_notice;
        for (auto& w : workers) w->assume(notice ? run.settings().max_warnings : 0, notice);
        LineMerger merger(run, notice, plan.fixed_chunks ? nullptr : &sizes);
        const PipelineEnd end = run_pipeline(source, run.line_being_read, options, pointers, merger);
        if (end == PipelineEnd::input_end) return LinesEnd::input_end;
        if (end == PipelineEnd::no_threads) return validate_serially(run, source, 0);
        if (merger.error_limit_reached()) return LinesEnd::error_limit;
        const LinesEnd serial_end = validate_serially(run, source, plan.chunk_lines);
        if (serial_end != LinesEnd::go_parallel) return serial_end;
    }
}

}  // namespace engine
