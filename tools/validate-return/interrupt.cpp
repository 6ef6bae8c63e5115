#include "interrupt.hpp"

#include <chrono>
#include <csignal>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace vr {
namespace {

// How long the run has to end by itself once a signal came: children
// stopped, folders removed, the verdicts so far printed. A step that
// cannot be woken (a write to a terminal that is held, say) then no
// longer holds the process.
constexpr std::chrono::seconds kGrace{3};

// SIGUSR2 only tells the watcher that the run is over.
constexpr int kQuit = SIGUSR2;

sigset_t stop_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, kQuit}) sigaddset(&set, sig);
    return set;
}

}  // namespace

Interrupt::Interrupt() {
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot prepare for interrupts");
    const sigset_t set = stop_signals();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // A reader that stops early (| head) must not end us before the cleanup.
    std::signal(SIGPIPE, SIG_IGN);
    watcher_ = std::thread([this] { watch(); });
}

Interrupt::~Interrupt() {
    finished();
    ::pthread_kill(watcher_.native_handle(), kQuit);
    watcher_.join();
    for (int fd : wake_) ::close(fd);
}

void Interrupt::watch() {
    const sigset_t set = stop_signals();
    int sig = 0;
    for (;;) {
        if (::sigwait(&set, &sig) != 0) return;
        if (sig != kQuit) break;
        std::lock_guard<std::mutex> lock(mutex_);
        if (finished_) return;
    }
    request(sig);
    std::unique_lock<std::mutex> lock(mutex_);
    if (done_.wait_for(lock, kGrace, [this] { return finished_; })) return;
    for (pid_t pid : children_) ::kill(pid, SIGKILL);
    for (const std::filesystem::path& dir : dirs_) {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    static const char message[] = "validate-return: interrupted\n";
    [[maybe_unused]] ssize_t w = ::write(2, message, sizeof message - 1);
    ::_exit(128 + sig);
}

void Interrupt::request(int sig) {
    std::lock_guard<std::mutex> lock(mutex_);
    int none = 0;
    if (!signal_.compare_exchange_strong(none, sig)) return;
    for (pid_t pid : children_) ::kill(pid, SIGTERM);
    [[maybe_unused]] ssize_t w = ::write(wake_[1], "x", 1);
}

bool Interrupt::track_child(pid_t pid) {
    std::lock_guard<std::mutex> lock(mutex_);
    children_.insert(pid);
    if (!signal_) return true;
    ::kill(pid, SIGTERM);
    return false;
}

void Interrupt::untrack_child(pid_t pid) {
    std::lock_guard<std::mutex> lock(mutex_);
    children_.erase(pid);
}

void Interrupt::track_dir(const std::filesystem::path& dir) {
    std::lock_guard<std::mutex> lock(mutex_);
    dirs_.insert(dir);
}

void Interrupt::untrack_dir(const std::filesystem::path& dir) {
    std::lock_guard<std::mutex> lock(mutex_);
    dirs_.erase(dir);
}

void Interrupt::finished() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
    }
    done_.notify_all();
}

}  // namespace vr
