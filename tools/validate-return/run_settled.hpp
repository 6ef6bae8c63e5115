// Watches a run's folder for the program's information file put in place
// for good: the program takes a few milliseconds more to exit, in which
// what needs only its files can be done.
#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vr {

class RunSettled {
public:
    // settle is called on the watch's thread each time the file named
    // info in dir is written or put in place, until it returns true: the
    // file says the run is over and what it allows is done, but for what it
    // leaves in then, which runs once the owner no longer waits and may use
    // nothing of the owner's.
    using Settle = std::function<bool(std::function<void()>& then)>;
    // With worth given, the folder is watched only once worth(), asked
    // every millisecond on that thread, says there is something to do
    // early: the process's exit waits for the kernel to let go of a watch,
    // at times for tens of milliseconds. Changes made before the watch are
    // not seen. Until then worth may do what is due as the program runs.
    // With look, the file named info is also looked at each millisecond
    // until then, and settle called when it has changed: the programs put
    // it in place whole, by a rename.
    RunSettled(const std::filesystem::path& dir, const std::string& info, Settle settle,
               std::function<bool()> worth = {}, bool look = false);
    ~RunSettled();
    RunSettled(const RunSettled&) = delete;
    RunSettled& operator=(const RunSettled&) = delete;

    // Once the program has exited: settle has been called for every change
    // of the file, and is called no more; what it threw is thrown here.
    void finish();

private:
    // What the watch's thread shares with its owner; the thread keeps it
    // while it closes its descriptors, which takes a while for a watch.
    struct Shared {
        std::mutex mutex;
        std::condition_variable done_cv;
        bool done = false;  // settle is called no more
        // Told as well as written to the event descriptor: a write that
        // fails must not leave the owner waiting for ever.
        std::atomic<bool> stopping{false};
        std::exception_ptr failed;
    };

    void stop();
    // -1: stopped first, or no watch; kSettled: settled by looking, then what is left to run.
    int start_watch(Shared& shared, const std::filesystem::path& dir, std::function<void()>& then);
    static constexpr int kSettled = -2;
    static void mark_done(Shared& shared);
    std::function<void()> watch(Shared& shared, int notify);  // what is left to run
    bool take_events(int notify, std::function<void()>& then);  // true: settled

    std::string info_;
    Settle settle_;
    std::function<bool()> worth_;
    bool look_ = false;
    std::filesystem::path info_path_;  // made here, where running out of memory may be thrown
    int stop_ = -1;  // an event descriptor that ends the watch
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace vr
