// Work on numbered pieces side by side, taken in their order: a large
// error file is formatted on every core and still written as one thread
// would write it.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>
#ifndef __EMSCRIPTEN__
#include <thread>
#endif

namespace runfiles {

// Threads worth starting for count pieces; 1 where there are no threads.
// Each holds a piece or two in memory, and one thread takes them all, so
// a machine of many cores gains little from more than some sixteen.
inline unsigned piece_threads(std::size_t count) {
#ifdef __EMSCRIPTEN__
    (void)count;
    return 1;
#else
    constexpr unsigned kMost = 16;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<std::size_t>(std::min(cores, kMost), count));
#endif
}

// Calls work(i) for i in [0, count) on up to `threads` threads, from the
// moment it is made, and take(i, result) for each i in order on the thread
// that calls take_all. At most `ahead` results wait to be taken, which
// bounds the memory they hold. The first exception, from work or take,
// ends the run and is rethrown by take_all once every thread has stopped;
// take may also return false to stop. Made and never taken from, it stops
// its threads when it goes.
template <class Result>
class InOrder {
public:
    InOrder(std::size_t count, unsigned threads, std::size_t ahead, std::function<Result(std::size_t)> work)
        : count_(count), work_(std::move(work)) {
#ifndef __EMSCRIPTEN__
        ahead_ = ahead;
        if (threads < 2 || count < 2) return;
        done_.resize(count);
        failed_.resize(count);
        // Each thread starts the next before it works, so that neither the
        // caller nor the first piece waits for more than one start. Fewer
        // threads than asked: those started go on, and with none the pieces
        // are worked by take_all, one after another.
        try {
            others_.reserve(threads - 1);
            wanted_ = threads;
            first_ = std::thread([this] { start_next(); });
        } catch (const std::exception&) {
        }
#else
        (void)threads;
        (void)ahead;
#endif
    }
    ~InOrder() { stop_pool(); }
    InOrder(const InOrder&) = delete;
    InOrder& operator=(const InOrder&) = delete;

    template <class Take>
    void take_all(Take take) {
#ifndef __EMSCRIPTEN__
        if (first_.joinable()) {
            std::exception_ptr error;
            while (!stop_ && taken_ < count_) {
                std::optional<Result> result;
                {
                    std::unique_lock<std::mutex> lock(mutex_);
                    ready_.wait(lock, [&] { return done_[taken_].has_value() || failed_[taken_]; });
                    if (failed_[taken_]) {
                        error = failed_[taken_];
                        stop_ = true;
                        break;
                    }
                    result = std::move(done_[taken_]);
                    done_[taken_].reset();
                }
                bool go_on = false;
                try {
                    go_on = take(taken_, *result);
                } catch (...) {
                    error = std::current_exception();
                }
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    ++taken_;
                    if (!go_on) stop_ = true;
                }
                if (stop_)
                    room_.notify_all();
                else
                    room_.notify_one();
            }
            stop_pool();
            if (error) std::rethrow_exception(error);
            return;
        }
#endif
        for (std::size_t i = 0; i < count_; ++i) {
            Result result = work_(i);
            if (!take(i, result)) return;
        }
    }

private:
#ifndef __EMSCRIPTEN__
    void worker() {
        for (;;) {
            std::size_t i;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                room_.wait(lock, [&] { return stop_ || next_ >= count_ || next_ < taken_ + ahead_; });
                if (stop_ || next_ >= count_) return;
                i = next_++;
            }
            std::optional<Result> result;
            std::exception_ptr error;
            try {
                result.emplace(work_(i));
            } catch (...) {
                error = std::current_exception();
            }
            bool awaited;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                done_[i] = std::move(result);
                failed_[i] = error;
                awaited = i == taken_;
            }
            if (awaited) ready_.notify_one();
        }
    }

    void start_next() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!stop_ && next_ < count_ && others_.size() + 1 < wanted_) {
                try {
                    others_.emplace_back([this] { start_next(); });  // room reserved: never moved
                } catch (const std::exception&) {
                    // the threads started go on
                }
            }
        }
        worker();
    }

    void stop_pool() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        room_.notify_all();
        if (!first_.joinable()) return;
        // Threads are started under the lock, and none once stopped.
        first_.join();
        for (std::thread& t : others_) t.join();
        others_.clear();
    }

    std::mutex mutex_;
    // Apart, so that a finished piece wakes only the taker, and a taken
    // one only the worker that may start the next: waking every thread
    // each time cost the taker more than its own work.
    std::condition_variable room_, ready_;
    std::vector<std::optional<Result>> done_;
    std::vector<std::exception_ptr> failed_;
    std::size_t ahead_ = 0, wanted_ = 0, next_ = 0, taken_ = 0;
    bool stop_ = false;
    std::thread first_;
    std::vector<std::thread> others_;
#else
    void stop_pool() {}
#endif
    const std::size_t count_;
    const std::function<Result(std::size_t)> work_;
};

template <class Result, class Work, class Take>
void in_order(std::size_t count, unsigned threads, std::size_t ahead, Work work, Take take) {
    InOrder<Result>(count, threads, ahead, std::move(work)).take_all(take);
}

}  // namespace runfiles
