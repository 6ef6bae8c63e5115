// What ends a run early: SIGINT, SIGTERM or SIGHUP. One object per run,
// made before any thread, that every blocking step and every child and
// temporary folder of the run is known to.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

namespace vr {

class Interrupt {
public:
    // Blocks the three signals in this thread and every later one, and
    // starts the thread that waits for them.
    Interrupt();
    ~Interrupt();
    Interrupt(const Interrupt&) = delete;
    Interrupt& operator=(const Interrupt&) = delete;

    int signal() const { return signal_.load(); }  // 0 while the run goes on
    // Readable once a signal came: poll it beside any descriptor that may
    // block.
    int wake_fd() const { return wake_[0]; }

    // False when the run is already ending, and the child was sent SIGTERM.
    bool track_child(pid_t pid);
    void untrack_child(pid_t pid);
    void track_dir(const std::filesystem::path& dir);
    void untrack_dir(const std::filesystem::path& dir);

    // The run has ended by itself; no forced exit is needed.
    void finished();

    // Stops the run as a signal would; for the watcher and for tests.
    void request(int sig);

private:
    void watch();

    std::atomic<int> signal_{0};
    int wake_[2] = {-1, -1};
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::set<pid_t> children_;
    std::set<std::filesystem::path> dirs_;
    std::thread watcher_;
};

}  // namespace vr
