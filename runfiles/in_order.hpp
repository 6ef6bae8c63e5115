// Work on numbered pieces side by side, taken in their order: a large
// error file is formatted on every core and still written as one thread
// would write it.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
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

// Calls work(i) for i in [0, count) on up to `threads` threads, and
// take(i, result) on the calling thread for each i in order. At most
// `ahead` results wait to be taken, which bounds the memory they hold.
// The first exception, from work or take, ends the run and is rethrown
// once every thread has stopped; take may also return false to stop.
template <class Result, class Work, class Take>
void in_order(std::size_t count, unsigned threads, std::size_t ahead, Work work, Take take) {
#ifndef __EMSCRIPTEN__
    if (threads > 1 && count > 1) {
        std::mutex mutex;
        // Apart, so that a finished piece wakes only the taker, and a taken
        // one only the worker that may start the next: waking every thread
        // each time cost the taker more than its own work.
        std::condition_variable room, ready;
        std::vector<std::optional<Result>> done(count);
        std::vector<std::exception_ptr> failed(count);
        std::size_t next = 0, taken = 0;
        bool stop = false;
        auto worker = [&] {
            for (;;) {
                std::size_t i;
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    room.wait(lock, [&] { return stop || next >= count || next < taken + ahead; });
                    if (stop || next >= count) return;
                    i = next++;
                }
                std::optional<Result> result;
                std::exception_ptr error;
                try {
                    result.emplace(work(i));
                } catch (...) {
                    error = std::current_exception();
                }
                bool awaited;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    done[i] = std::move(result);
                    failed[i] = error;
                    awaited = i == taken;
                }
                if (awaited) ready.notify_one();
            }
        };
        std::vector<std::thread> pool;
        try {
            pool.reserve(threads);
            for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker);
        } catch (const std::exception&) {
            // Fewer threads than asked: those started go on, and with none
            // the pieces are worked below, one after another.
        }
        std::exception_ptr error;
        while (!pool.empty() && !stop && taken < count) {
            std::optional<Result> result;
            {
                std::unique_lock<std::mutex> lock(mutex);
                ready.wait(lock, [&] { return done[taken].has_value() || failed[taken]; });
                if (failed[taken]) {
                    error = failed[taken];
                    stop = true;
                    break;
                }
                result = std::move(done[taken]);
                done[taken].reset();
            }
            bool go_on = false;
            try {
                go_on = take(taken, *result);
            } catch (...) {
                error = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                ++taken;
                if (!go_on) stop = true;
            }
            if (stop)
                room.notify_all();
            else
                room.notify_one();
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        room.notify_all();
        for (std::thread& t : pool) t.join();
        if (error) std::rethrow_exception(error);
        if (!pool.empty()) return;
    }
#else
    (void)threads;
    (void)ahead;
#endif
    for (std::size_t i = 0; i < count; ++i) {
        Result result = work(i);
        if (!take(i, result)) return;
    }
}

}  // namespace runfiles
