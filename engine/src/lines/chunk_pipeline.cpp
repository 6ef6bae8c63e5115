#include "lines/chunk_pipeline.hpp"

#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace engine {
namespace {

// Chunks in order, in room set aside at the start: once threads run, a
// failed allocation can no longer strand one of them.
class ChunkQueue {
public:
    explicit ChunkQueue(size_t room) : slots_(room ? room : 1) {}
    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }
    Chunk* front() const { return slots_[head_]; }
    Chunk* operator[](size_t k) const { return slots_[(head_ + k) % slots_.size()]; }
    void push_back(Chunk* c) { slots_[(head_ + size_++) % slots_.size()] = c; }
    void pop_front() {
        head_ = (head_ + 1) % slots_.size();
        --size_;
    }

private:
    std::vector<Chunk*> slots_;
    size_t head_ = 0;
    size_t size_ = 0;
};

// The smallest block worth a chunk of its own.
constexpr uint64_t kFewestBlockBytes = 4096;

class Pipeline {
public:
    Pipeline(LineSource& source, unsigned long first_line, const PipelineOptions& options)
        : source_(source),
          options_(options),
          count_(options.chunks_in_flight ? options.chunks_in_flight : 1),
          free_(count_),
          in_order_(count_),
          to_work_(count_),
          next_line_(first_line) {
        chunks_.resize(count_);
        for (auto& c : chunks_) {
            c = std::make_unique<Chunk>();
            free_.push_back(c.get());
        }
        if (options.blocks) {
            const int64_t at = source.offset();
            start_offset_ = next_offset_ = at < 0 ? 0 : static_cast<uint64_t>(at);
            blocks_done_ = next_offset_ >= options.blocks->end;
        }
    }

    PipelineEnd run(const std::vector<ChunkWorker*>& workers, ChunkMerger& merger) {
        // Read on past the file's first size, a file that grew is read as
        // before, to its end.
        if (options_.blocks && blocks_done_) return PipelineEnd::no_threads;
        std::vector<std::thread> threads;
        threads.reserve(workers.size() + 1);
        PipelineEnd end = PipelineEnd::no_threads;
        std::exception_ptr failure;
        try {
            size_t working = 0;
            if (options_.blocks) {
                for (ChunkWorker* w : workers) working += start(threads, [this, w] { work_blocks(*w); });
            } else if (start(threads, [this] { read_chunks(); })) {
                for (ChunkWorker* w : workers) working += start(threads, [this, w] { work_chunks(*w); });
            }
            if (working != 0) end = merge_chunks(merger);
            stop();
        } catch (...) {
            failure = std::current_exception();
            stop();
        }
        for (std::thread& t : threads) t.join();
        if (failure) std::rethrow_exception(failure);
        if (end != PipelineEnd::input_end) go_back_to_unmerged();
        return end;
    }

private:
    // A thread the system cannot start leaves its work to the others.
    template <class Body>
    static bool start(std::vector<std::thread>& threads, Body body) {
        try {
            threads.emplace_back(std::move(body));
            return true;
        } catch (const std::system_error&) {
            return false;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

    void wake_all() {
        chunk_freed_.notify_all();
        chunk_read_.notify_all();
        chunk_numbered_.notify_all();
        chunk_done_.notify_all();
    }

    void stop() {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        wake_all();
    }

    void reset(Chunk& c) {
        c.last = false;
        c.failure = nullptr;
        c.counted = c.numbered = c.done = false;
        c.helping = c.told = false;
        c.told_lines = 0;
    }

    // The copying reader: fills a chunk with whole lines, outside the lock.
    void fill(Chunk& c) {
        c.first_line = next_line_;
        c.lines.clear();
        c.offsets.clear();
        size_t used = 0;
        uint32_t lines = options_.chunk_lines;
        if (options_.lines_per_chunk) {
            const uint32_t wanted = options_.lines_per_chunk->load(std::memory_order_relaxed);
            lines = wanted == 0 ? 1 : wanted < lines ? wanted : lines;
        }
        while (c.lines.size() < lines && used < options_.chunk_bytes) {
            if (c.text.size() < used + options_.max_line + 1) c.text.resize(used + options_.max_line + 1);
            LineRead read;
            if (!source_.next(c.text.data() + used, options_.max_line, read)) {
                c.last = true;
                break;
            }
            c.offsets.push_back(used);
            c.lines.push_back(read);
            used += read.length;
        }
        c.input_bytes = used + c.lines.size();
        next_line_ += c.lines.size();
    }

    void read_chunks() {
        for (;;) {
            Chunk* c = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                chunk_freed_.wait(lock, [this] { return stopping_ || !free_.empty(); });
                if (stopping_) break;
                c = free_.front();
                free_.pop_front();
            }
            reset(*c);
            try {
                fill(*c);
            } catch (...) {
                c->failure = std::current_exception();
                c->last = true;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            c->counted = c->numbered = true;
            in_order_.push_back(c);
            to_work_.push_back(c);
            chunk_read_.notify_one();
            if (c->last) break;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        reading_done_ = true;
        wake_all();
    }

    // Validates the chunk unless the pipeline is stopping, then hands it to
    // the merge.
    void validate(ChunkWorker& worker, Chunk& c, bool skip) {
        // After a stop the chunk's lines are not validated: they go back.
        if (!skip && !c.failure) {
            try {
                worker.work(c);
            } catch (...) {
                c.failure = std::current_exception();
            }
        }
        std::lock_guard<std::mutex> lock(mutex_);
        c.done = true;
        if (&c == in_order_.front()) chunk_done_.notify_one();
    }

    void work_chunks(ChunkWorker& worker) {
        for (;;) {
            Chunk* c = nullptr;
            bool skip = false;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                chunk_read_.wait(lock, [this] { return !to_work_.empty() || reading_done_; });
                if (to_work_.empty()) break;
                c = to_work_.front();
                to_work_.pop_front();
                skip = stopping_;
            }
            validate(worker, *c, skip);
        }
    }

    // Claims the next block of the file for a worker, in file order.
    Chunk* claim_block() {
        std::unique_lock<std::mutex> lock(mutex_);
        chunk_freed_.wait(lock, [this] { return stopping_ || blocks_done_ || !free_.empty(); });
        if (stopping_ || blocks_done_) return nullptr;
        Chunk* c = free_.front();
        free_.pop_front();
        reset(*c);
        uint64_t bytes = options_.chunk_bytes;
        if (options_.bytes_per_block) {
            const uint64_t wanted = options_.bytes_per_block->load(std::memory_order_relaxed);
            bytes = wanted < kFewestBlockBytes ? kFewestBlockBytes : wanted < bytes ? wanted : bytes;
        }
        if (bytes == 0) bytes = 1;
        const uint64_t end = options_.blocks->end;
        c->from = next_offset_;
        c->to = end - c->from > bytes ? c->from + bytes : end;
        next_offset_ = c->to;
        if (c->to == end) blocks_done_ = true;
        in_order_.push_back(c);
        return c;
    }

    // Line numbers go to counted chunks in order, each once the chunks
    // before it are numbered.
    void number_counted() {
        for (; numbered_ < in_order_.size(); ++numbered_) {
            Chunk* c = in_order_[numbered_];
            if (!c->counted && !c->told) break;
            c->first_line = next_line_;
            next_line_ += c->counted ? c->lines.size() : c->told_lines;
            c->numbered = true;
        }
        chunk_numbered_.notify_all();
    }

    // Waits for the chunk's first line number. Meanwhile the block that
    // holds the numbers back, whose worker the machine may have stopped, is
    // counted here too: a count costs a tenth of validating the block. The
    // counts agree unless the file changes, which ends the run.
    void wait_for_number(Chunk& c, std::unique_lock<std::mutex>& lock, std::vector<char>& room) {
        while (!stopping_ && !c.numbered) {
            Chunk* late = in_order_[numbered_];
            if (late->counted || late->told || late->helping) {
                chunk_numbered_.wait(lock);
                continue;
            }
            late->helping = true;
            const uint64_t from = late->from, to = late->to;
            lock.unlock();
            int64_t lines = -1;
            try {
                lines = count_block_lines(options_.blocks->fd, from, to, from == start_offset_, room);
            } catch (...) {
            }
            lock.lock();
            // Its worker may have counted it meanwhile, and the chunk since
            // been merged and taken for a later block.
            if (lines >= 0 && !late->counted && late->helping && late->from == from) {
                late->told = true;
                late->told_lines = static_cast<size_t>(lines);
            }
            number_counted();
        }
    }

    void work_blocks(ChunkWorker& worker) {
        std::vector<char> room;  // for counting another worker's block
        for (;;) {
            Chunk* c = claim_block();
            if (!c) break;
            try {
                read_block_lines(options_.blocks->fd, c->from, c->to, c->from == start_offset_, options_.max_line,
                                 *c);
                c->last = c->file_end || c->failed || c->to == options_.blocks->end;
            } catch (...) {
                c->failure = std::current_exception();
                c->last = true;
            }
            c->input_bytes = c->to - c->from;
            bool skip = false;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                c->counted = true;
                if (c->last) {
                    blocks_done_ = true;
                    chunk_freed_.notify_all();
                }
                number_counted();
                wait_for_number(*c, lock, room);
                skip = stopping_;
            }
            validate(worker, *c, skip);
        }
    }

    PipelineEnd merge_chunks(ChunkMerger& merger) {
        for (;;) {
            Chunk* c = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                chunk_done_.wait(lock, [this] { return !in_order_.empty() && in_order_.front()->done; });
                c = in_order_.front();
            }
            if (c->failure) std::rethrow_exception(c->failure);
            const size_t taken = merger.merge(*c);
            if (taken < c->lines.size()) {
                stopped_at_ = taken;
                return PipelineEnd::stopped;
            }
            if (c->last) {
                if (c->failed) source_.fail();
                return PipelineEnd::input_end;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            in_order_.pop_front();
            if (numbered_ > 0) --numbered_;
            free_.push_back(c);
            chunk_freed_.notify_one();
        }
    }

    // Every thread has ended: the source goes on from the first line not
    // merged, in the first chunk left.
    void go_back_to_unmerged() {
        if (options_.blocks) {
            if (!in_order_.empty() && stopped_at_ < in_order_.front()->lines.size())
                source_.seek(static_cast<int64_t>(in_order_.front()->line_offset(stopped_at_)));
            else
                source_.seek(static_cast<int64_t>(start_offset_));
            return;
        }
        LineBatch back;
        size_t from = stopped_at_;
        for (size_t n = 0; n < in_order_.size(); ++n) {
            const Chunk* c = in_order_[n];
            for (size_t k = from; k < c->lines.size(); ++k) back.add(c->line_text(k), c->lines[k]);
            from = 0;
        }
        source_.hand_back(std::move(back));
    }

    LineSource& source_;
    const PipelineOptions options_;
    const uint32_t count_;
    std::vector<std::unique_ptr<Chunk>> chunks_;

    std::mutex mutex_;
    std::condition_variable chunk_freed_;     // the reader or a worker waits for a free chunk
    std::condition_variable chunk_read_;      // workers wait for a chunk to validate
    std::condition_variable chunk_numbered_;  // a worker waits for its block's first line number
    std::condition_variable chunk_done_;      // the merger waits for the next chunk in order
    ChunkQueue free_;
    ChunkQueue in_order_;  // read or being read, not yet merged
    ChunkQueue to_work_;
    unsigned long next_line_;  // the reader's; with blocks, the lock's
    size_t numbered_ = 0;      // chunks at the front of in_order_ with line numbers
    uint64_t start_offset_ = 0;
    uint64_t next_offset_ = 0;
    bool blocks_done_ = false;  // every block is claimed, or the file's end is found
    bool stopping_ = false;
    bool reading_done_ = false;
    size_t stopped_at_ = 0;
};

}  // namespace

PipelineEnd run_pipeline(LineSource& source, unsigned long first_line, const PipelineOptions& options,
                         const std::vector<ChunkWorker*>& workers, ChunkMerger& merger) {
    Pipeline pipeline(source, first_line, options);
    return pipeline.run(workers, merger);
}

}  // namespace engine
