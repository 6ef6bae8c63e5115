/*
 * Draws a progress line on standard error from a thread of its own, which at each tick sums the
 * counters of the files and rewrites the line in place. wake_mutex_ guards the stop flag, while
 * the terminal mutex, shared with whoever writes results, guards the screen and shown_. The thread
 * takes the terminal while it holds wake_mutex_, so stop() lets go of wake_mutex_ before it asks
 * for the terminal.
 */
#include "progress.hpp"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace vr {
namespace {

constexpr auto kQuietStart = std::chrono::milliseconds(1000);  // short work shows nothing
constexpr auto kTick = std::chrono::milliseconds(200);
constexpr int kBarWidth = 24;

std::string megabytes(std::uintmax_t bytes) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(bytes) / 1e6);
    return buf;
}

}  // namespace

ProgressBar::ProgressBar(const std::deque<FileProgress>& files, std::uintmax_t total_bytes, std::mutex& terminal)
    : files_(files), total_bytes_(total_bytes), terminal_(terminal) {
    // Without a terminal no thread starts, and stop() then has nothing to join or wipe.
    if (wanted()) thread_ = std::thread([this] { loop(); });
}

bool ProgressBar::wanted() {
    return ::isatty(STDERR_FILENO);
}

ProgressBar::~ProgressBar() {
    stop();
}

void ProgressBar::stop() {
    {
        // Set under the mutex, so the flag cannot change between the loop's test of it and its
        // going to sleep, which would lose the wake-up.
        std::lock_guard<std::mutex> lock(wake_mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Joined before the terminal is locked, as a draw in progress may still be waiting for it. A
    // second stop(), such as the destructor's, finds the thread no longer joinable.
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> lock(terminal_);
    clear();
}

void ProgressBar::clear() {
    if (!shown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
}

void ProgressBar::loop() {
    std::unique_lock<std::mutex> lock(wake_mutex_);
    if (wake_.wait_for(lock, kQuietStart, [this] { return stopping_; })) return;
    while (!wake_.wait_for(lock, kTick, [this] { return stopping_; })) {
        std::lock_guard<std::mutex> screen(terminal_);
        draw();
    }
}

void ProgressBar::draw() {
    std::uintmax_t done = 0, known = 0, read = 0;
    unsigned long records = 0;
    for (const FileProgress& f : files_) {
        const std::uintmax_t bytes = f.bytes.load();
        known += bytes;
        read += std::max(bytes, f.bytes_read.load());
        const unsigned long lines = f.lines.load(), lines_done = f.lines_done.load();
        records += lines_done;
        // A file still being worked on counts by its share of lines: 250 of 1000 lines of 10 MB
        // add 2.5 MB. Without a line count it adds nothing until done.
        if (f.done.load())
            done += bytes;
        else if (lines)
            done += static_cast<std::uintmax_t>(static_cast<double>(bytes) *
                                                std::min(1.0, double(lines_done) / double(lines)));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // Standard input and pipes have no size until they have been read.
    const std::uintmax_t total = std::max(total_bytes_, known);
    if (total == 0) {
        std::fprintf(stderr, "\r\033[K%s MB read", megabytes(read).c_str());
        std::fflush(stderr);
        shown_ = true;
        return;
    }
    const double share = std::min(1.0, double(done) / double(total));
    const int filled = static_cast<int>(share * kBarWidth);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kBarWidth - filled), '-');
    // Once the programs have read every record, the rest is reading back
    // their results: the rate stays what it was and no time is promised.
    if (records != last_records_ && seconds > 0) {
        // The average since the start, not the speed of the last tick.
        rate_ = records / seconds;
        last_records_ = records;
    }
    std::string left = "--:-- left";
    if (share >= 1.0) {
        left = "reading the results";
    } else if (share > 0.01) {
        // An estimate that rises reads as the work going backwards.
        long rest = static_cast<long>(seconds / share - seconds);
        // With 40 seconds last shown, a new estimate of 45 still shows 40.
        if (last_left_ >= 0 && rest > last_left_) rest = last_left_;
        last_left_ = rest;
        char buf[32];
        std::snprintf(buf, sizeof buf, "%ld:%02ld left", rest / 60, rest % 60);
        left = buf;
    }
    std::fprintf(stderr, "\r\033[K[%s] %3d%%  %s of %s MB  %.0f records/s  %s", bar.c_str(),
                 static_cast<int>(share * 100), megabytes(done).c_str(), megabytes(total).c_str(), rate_,
                 left.c_str());
    std::fflush(stderr);
    shown_ = true;
}

}  // namespace vr
