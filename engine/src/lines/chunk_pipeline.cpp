#include "lines/chunk_pipeline.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace engine {
namespace {

class Pipeline {
public:
    Pipeline(LineSource& source, unsigned long first_line, const PipelineOptions& options)
        : source_(source), options_(options), next_line_(first_line) {
        const uint32_t count = options.chunks_in_flight ? options.chunks_in_flight : 1;
        chunks_.resize(count);
        for (auto& c : chunks_) {
            c = std::make_unique<Chunk>();
            free_.push_back(c.get());
        }
    }

    PipelineEnd run(const std::vector<ChunkWorker*>& workers, ChunkMerger& merger) {
        std::vector<std::thread> threads;
        PipelineEnd end = PipelineEnd::input_end;
        std::exception_ptr failure;
        try {
            threads.emplace_back([this] { read_chunks(); });
            for (ChunkWorker* w : workers) threads.emplace_back([this, w] { work_chunks(*w); });
            end = merge_chunks(merger);
        } catch (...) {
            failure = std::current_exception();
            stop();
        }
        for (std::thread& t : threads) t.join();
        if (failure) std::rethrow_exception(failure);
        if (end == PipelineEnd::stopped) hand_back_unmerged();
        return end;
    }

private:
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
            done_.push_back(c);
            if (c == in_order_.front()) chunk_done_.notify_one();
        }
    }

    bool is_done(const Chunk* c) const {
        for (const Chunk* d : done_)
            if (d == c) return true;
        return false;
    }

    void forget_done(const Chunk* c) {
        for (auto it = done_.begin(); it != done_.end(); ++it)
            if (*it == c) {
                done_.erase(it);
                return;
            }
    }

    PipelineEnd merge_chunks(ChunkMerger& merger) {
        for (;;) {
            Chunk* c = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                chunk_done_.wait(lock, [this] { return !in_order_.empty() && is_done(in_order_.front()); });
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
            forget_done(c);
            free_.push_back(c);
            chunk_freed_.notify_one();
        }
    }

    // Every thread has ended: the chunks left are in in_order_, the first
    // one partly merged.
    void hand_back_unmerged() {
        LineBatch back;
        size_t from = stopped_at_;
        for (Chunk* c : in_order_) {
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
    std::deque<Chunk*> free_;
    std::deque<Chunk*> in_order_;  // read and not yet merged
    std::deque<Chunk*> to_work_;
    std::vector<Chunk*> done_;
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
