// A progress line on standard error while long work goes on at a terminal.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "validate_file.hpp"

namespace vr {

class ProgressBar {
public:
    // terminal guards every write to the screen; the bar draws itself only
    // when standard error is a terminal and the work has gone on a while.
    ProgressBar(const std::deque<FileProgress>& files, std::uintmax_t total_bytes, std::mutex& terminal);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void clear();  // call with terminal held, before writing results
    void stop();
    // Whether a bar can be drawn at all: only then is a run's progress followed.
    static bool wanted();

private:
    void loop();
    void draw();

    const std::deque<FileProgress>& files_;
    const std::uintmax_t total_bytes_;
    std::mutex& terminal_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    bool shown_ = false;
    unsigned long last_records_ = 0;
    double rate_ = 0;  // records per second while records were being read
    long last_left_ = -1;  // seconds left last shown
    bool stopping_ = false;
    std::mutex wake_mutex_;
    std::condition_variable wake_;
    std::thread thread_;
};

}  // namespace vr
