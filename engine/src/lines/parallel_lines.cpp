// Lines validated on worker threads and merged in line order.
#include "lines/parallel_lines.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "check/dispatch.hpp"
#include "input/line_steps.hpp"
#include "lines/chunk_pipeline.hpp"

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
// --threads may ask for this many however few hardware threads there are.
constexpr uint32_t kFewestThreadsAllowed = 8;

// A data structure error met on a worker: the line is left to the
// single-threaded loop.
struct Deferred {};

class DeferErrors final : public StructureErrors {
public:
    void structure_error(const char*) override { throw Deferred{}; }
};

enum Stream { kErrorLines, kErrorsFile, kWarningsFile, kDump, kConsole, kStreams };

struct LineDone {
    size_t ends[kStreams];  // where the line's bytes end in each stream's buffer
    size_t hits_end;
    uint32_t errors;
    uint32_t warnings;
    uint8_t checksum;
};

struct ChunkDone final : ChunkResults {
    std::string bytes[kStreams];
    std::vector<RuleHit> hits;
    std::vector<LineDone> lines;
    size_t deferred_at = 0;  // the first line left to the single-threaded loop
    char institution[5] = {};
};

class LineWorker final : public ChunkWorker {
public:
    explicit LineWorker(const RunShared& shared) : line_(shared) {}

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
        done.lines.clear();
        done.deferred_at = chunk.lines.size();
        const RunSettings& set = line_.run.settings;
        const bool every_field = every_field_validated(set);
        for (size_t k = 0; k < chunk.lines.size(); ++k) {
            const LineRead& read = chunk.lines[k];
            std::memset(line_.text, 0, dirty_);
            std::memcpy(line_.text, chunk.line_text(k), read.length);
            dirty_ = read.length;
            line_.begin(chunk.first_line + k, warnings_, notice_);
            try {
                prepare_line(line_, read, defer_);
            } catch (const Deferred&) {
                done.deferred_at = k;
                return;
            }
            if (line_.number == 1) take_institution(line_, done.institution);
            validate_line(line_, every_field);
            if (!set.quiet) add_progress(line_);
            keep(done);
        }
    }

private:
    void keep(ChunkDone& done) {
        const LineOutput& out = line_.out;
        done.bytes[kErrorLines] += out.error_lines;
        done.bytes[kErrorsFile] += out.errors;
        done.bytes[kWarningsFile] += out.warnings;
        done.bytes[kDump] += out.dump;
        done.bytes[kConsole] += out.console;
        done.hits.insert(done.hits.end(), line_.hits.begin(), line_.hits.end());
        LineDone d{};
        for (int s = 0; s < kStreams; ++s) d.ends[s] = done.bytes[s].size();
        d.hits_end = done.hits.size();
        d.errors = line_.errors;
        d.warnings = line_.warnings;
        d.checksum = line_.checksum;
        done.lines.push_back(d);
    }

    LineContext line_;
    DeferErrors defer_;
    uint32_t dirty_ = kLineBufferSize;
    uint64_t warnings_ = 0;
    bool notice_ = false;
};

// Takes validated chunks into the run in line order, as the single-threaded
// loop would take their lines, and stops before the first line it cannot.
class LineMerger final : public ChunkMerger {
public:
    LineMerger(Run& run, bool notice_written, std::atomic<uint32_t>* lines_per_chunk, uint32_t most_lines)
        : run_(run), notice_written_(notice_written), lines_per_chunk_(lines_per_chunk), most_lines_(most_lines) {}

    bool error_limit_reached() const { return error_limit_; }

    size_t merge(Chunk& chunk) override {
        const auto& done = static_cast<const ChunkDone&>(*chunk.results);
        const RunSettings& set = run_.settings();
        RunTotals& totals = run_.totals;
        size_t from[kStreams] = {};  // bytes not yet written
        size_t to[kStreams] = {};
        size_t hit = 0;
        size_t taken = 0;
        for (; taken < done.deferred_at; ++taken) {
            if (set.max_errors != 0 && totals.errors >= set.max_errors) {
                error_limit_ = true;
                break;
            }
            const LineDone& d = done.lines[taken];
            if (set.batch_mode && !warnings_as_assumed(d, to[kErrorLines])) break;
            totals.errors += d.errors;
            totals.warnings += d.warnings;
            totals.checksum ^= d.checksum;
            for (; hit < d.hits_end; ++hit) {
                totals.rule_hits[done.hits[hit].row] += 1;
                totals.rule_severity[done.hits[hit].row] = done.hits[hit].severity;
            }
            if (run_.line_number == 1) std::memcpy(run_.institution, done.institution, sizeof run_.institution);
            ++run_.line_number;
            std::copy(d.ends, d.ends + kStreams, to);
            if (set.max_errors != 0 && totals.errors > set.max_errors) {
                write(kConsole, done, from, to);
                run_.tell("\nThe maximum number of errors has been exceeded.\nProcessing will be terminated.\n");
            }
        }
        for (int s = 0; s < kStreams; ++s) write(static_cast<Stream>(s), done, from, to);
        size_chunks(done);
        return taken;
    }

private:
    // In batch mode a line with a breach consults the warnings limit; the
    // worker assumed the run's count was 0 (or, once the notice is written,
    // that every later warning is past the limit).
    bool warnings_as_assumed(const LineDone& d, size_t error_lines_before) const {
        if (d.ends[kErrorLines] == error_lines_before) return true;  // no breach: the limit was not read
        if (notice_written_) return true;
        return run_.totals.warnings + d.warnings < run_.settings().max_warnings;
    }

    FILE* stream(Stream s) const {
        switch (s) {
            case kErrorLines:
                return run_.files.error_out;
            case kErrorsFile:
                return run_.files.errors;
            case kWarningsFile:
                return run_.files.warnings;
            case kDump:
                return run_.files.dump;
            default:
                return run_.con.out;
        }
    }

    void write(Stream s, const ChunkDone& done, size_t (&from)[kStreams], const size_t (&to)[kStreams]) const {
        FILE* out = stream(s);
        if (out && to[s] > from[s]) std::fwrite(done.bytes[s].data() + from[s], 1, to[s] - from[s], out);
        from[s] = to[s];
    }

    // The next chunks' lines from this one's output per line.
    void size_chunks(const ChunkDone& done) const {
        if (!lines_per_chunk_ || done.lines.empty()) return;
        size_t bytes = 0;
        for (const std::string& b : done.bytes) bytes += b.size();
        const size_t per_line = bytes / done.lines.size() + 1;
        const size_t lines = kChunkOutputBudget / per_line;
        lines_per_chunk_->store(lines < 1             ? 1
                                : lines > most_lines_ ? most_lines_
                                                      : static_cast<uint32_t>(lines),
                                std::memory_order_relaxed);
    }

    Run& run_;
    const bool notice_written_;
    std::atomic<uint32_t>* const lines_per_chunk_;
    const uint32_t most_lines_;
    bool error_limit_ = false;
};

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
    std::error_code ec;
    const std::filesystem::path path(set.data_file);
    if (std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) < kParallelFromBytes)
        return plan;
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
    std::atomic<uint32_t> lines_per_chunk{plan.chunk_lines < kFirstChunkLines ? plan.chunk_lines : kFirstChunkLines};
    PipelineOptions options;
    options.max_line = kMaxLineText;
    options.chunk_lines = plan.chunk_lines;
    options.chunk_bytes = kChunkBytes;
    options.chunks_in_flight = plan.threads + 3;
    if (!plan.fixed_chunks) options.lines_per_chunk = &lines_per_chunk;
    for (;;) {
        const bool notice = run.totals.warnings_notice;
        for (auto& w : workers) w->assume(notice ? run.settings().max_warnings : 0, notice);
        LineMerger merger(run, notice, plan.fixed_chunks ? nullptr : &lines_per_chunk, plan.chunk_lines);
        if (run_pipeline(source, run.line_number, options, pointers, merger) == PipelineEnd::input_end)
            return LinesEnd::input_end;
        if (merger.error_limit_reached()) return LinesEnd::error_limit;
        const LinesEnd end = validate_serially(run, source, plan.chunk_lines);
        if (end != LinesEnd::go_parallel) return end;
    }
}

}  // namespace engine
