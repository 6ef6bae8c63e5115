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

class Pipeline {
public:
    Pipeline(LineSource& source, unsigned long first_line, const PipelineOptions& options)
        : source_(source), options_(options), next_line_(first_line) {
        const uint32_t count = options.chunks_in_flight ? options.chunks_in_flight : 1;
        free_ = ChunkQueue(count);
        in_order_ = ChunkQueue(count);
        to_work_ = ChunkQueue(count);
        chunks_.resize(count);
        for (auto& c : chunks_) {
            c = std::make_unique<Chunk>();
            free_.push_back(c.get());
        }
    }

    PipelineEnd run(const std::vector<ChunkWorker*>& workers, ChunkMerger& merger) {
        std::vector<std::thread> threads;
        threads.reserve(workers.size() + 1);
        PipelineEnd end = PipelineEnd::no_threads;
        std::exception_ptr failure;
        try {
            size_t working = 0;
            if (start(threads, [this] { read_chunks(); }))
                for (ChunkWorker* w : workers) working += start(threads, [this, w] { work_chunks(*w); });
            if (working != 0)
                end = merge_chunks(merger);
            else
                stop();
        } catch (...) {
            failure = std::current_exception();
            stop();
        }
        for (std::thread& t : threads) t.join();
        if (failure) std::rethrow_exception(failure);
        if (end != PipelineEnd::input_end) hand_back_unmerged();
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
        chunk_done_.notify_all();
    }

    void stop() {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        wake_all();
    }

    // Fills a chunk with whole lines, outside the lock.
    void fill(Chunk& c) {
        c.first_line = next_line_;
        c.lines.clear();
        c.offsets.clear();
        c.last = false;
        c.failure = nullptr;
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
            try {
                fill(*c);
            } catch (...) {
                c->failure = std::current_exception();
                c->last = true;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            in_order_.push_back(c);
            to_work_.push_back(c);
            chunk_read_.notify_one();
            if (c->last) break;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        reading_done_ = true;
        wake_all();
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
            // After a stop the chunk's lines go back unvalidated.
            if (!skip && !c->failure) {
                try {
                    worker.work(*c);
                } catch (...) {
                    c->failure = std::current_exception();
                }
            }
            std::lock_guard<std::mutex> lock(mutex_);
            c->done = true;
            if (c == in_order_.front()) chunk_done_.notify_one();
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
                stop();
                return PipelineEnd::stopped;
            }
            if (c->last) return PipelineEnd::input_end;
            std::lock_guard<std::mutex> lock(mutex_);
            in_order_.pop_front();
            c->done = false;
            free_.push_back(c);
            chunk_freed_.notify_one();
        }
    }

    // Every thread has ended: the chunks left are in in_order_, the first
    // one partly merged.
    void hand_back_unmerged() {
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
    unsigned long next_line_;  // reader thread only
    std::vector<std::unique_ptr<Chunk>> chunks_;

    std::mutex mutex_;
    std::condition_variable chunk_freed_;  // the reader waits for a free chunk
    std::condition_variable chunk_read_;   // workers wait for a chunk to validate
    std::condition_variable chunk_done_;   // the merger waits for the next chunk in order
    ChunkQueue free_{1};
    ChunkQueue in_order_{1};  // read and not yet merged
    ChunkQueue to_work_{1};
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
