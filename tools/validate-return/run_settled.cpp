#include "run_settled.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <utility>

namespace vr {

RunSettled::RunSettled(const std::filesystem::path& dir, const std::string& info, Settle settle,
                       std::function<bool()> worth, bool look)
    : info_(info),
      settle_(std::move(settle)),
      worth_(std::move(worth)),
      look_(look && worth_),
      info_path_(dir / info),
      shared_(std::make_shared<Shared>()) {
    stop_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (stop_ < 0) throw std::system_error(errno, std::generic_category(), "cannot watch the run's folder");
    // Watched before the program starts, so that no change is missed,
    // unless the watch waits to be worth it.
    std::function<void()> none;
    const int notify = worth_ ? -1 : start_watch(*shared_, dir, none);
    if (!worth_ && notify < 0) {
        const int e = errno;
        ::close(stop_);
        throw std::system_error(e, std::generic_category(), "cannot watch the run's folder");
    }
    try {
        thread_ = std::thread([this, shared = shared_, notify, stop = stop_, dir] {
            std::function<void()> then;
            int watching = notify >= 0 ? notify : start_watch(*shared, dir, then);
            if (watching == kSettled) {
                watching = -1;
                mark_done(*shared);
            } else {
                then = watch(*shared, watching);
            }
            try {
                if (then) then();
            } catch (...) {
                // Left to the owner's own clearing up.
            }
            // Closing a watch waits for the kernel to let go of it: the
            // owner does not wait for that, only for the settling.
            if (watching >= 0) ::close(watching);
            ::close(stop);
        });
    } catch (...) {
        if (notify >= 0) ::close(notify);
        ::close(stop_);
        throw;
    }
}

RunSettled::~RunSettled() { stop(); }

void RunSettled::stop() {
    if (!thread_.joinable()) return;
    std::unique_lock<std::mutex> lock(shared_->mutex);
    if (!shared_->done) {
        shared_->stopping = true;
        // Its descriptors are open until it is done.
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t w = ::write(stop_, &one, sizeof one);
    }
    shared_->done_cv.wait(lock, [&] { return shared_->done; });
    lock.unlock();
    thread_.detach();
}

void RunSettled::finish() {
    stop();
    if (shared_->failed) std::rethrow_exception(std::exchange(shared_->failed, nullptr));
}

// With worth given, first waits, on the watch's thread, until it is worth
// watching or the owner stops it.
int RunSettled::start_watch(Shared& shared, const std::filesystem::path& dir, std::function<void()>& then) {
    struct stat seen {};
    for (bool worth = !worth_; !worth;) {
        pollfd stopped{stop_, POLLIN, 0};
        if (::poll(&stopped, 1, 1) > 0 || shared.stopping) return -1;
        struct stat now {};
        if (look_ && ::stat(info_path_.c_str(), &now) == 0 &&
            (now.st_ino != seen.st_ino || now.st_size != seen.st_size || now.st_mtim.tv_sec != seen.st_mtim.tv_sec ||
             now.st_mtim.tv_nsec != seen.st_mtim.tv_nsec)) {
            seen = now;
            try {
                if (settle_(then)) return kSettled;
            } catch (...) {
                shared.failed = std::current_exception();  // for finish to throw, as if it had been done there
                return kSettled;
            }
        }
        try {
            worth = worth_();
        } catch (...) {
            return -1;  // all is done after the program's exit
        }
    }
    const int notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    const std::uint32_t mask = IN_CLOSE_WRITE | IN_MOVED_TO;
    if (notify >= 0 && ::inotify_add_watch(notify, dir.c_str(), mask) >= 0) return notify;
    const int e = errno;
    if (notify >= 0) ::close(notify);
    errno = e;
    return -1;
}

void RunSettled::mark_done(Shared& shared) {
    const std::lock_guard<std::mutex> lock(shared.mutex);
    shared.done = true;
    shared.done_cv.notify_all();
}

std::function<void()> RunSettled::watch(Shared& shared, int notify) {
    std::function<void()> then;
    bool settled = false;
    for (bool stopping = notify < 0; !settled && !stopping;) {
        pollfd fds[2] = {{notify, POLLIN, 0}, {stop_, POLLIN, 0}};
        // Woken now and then, in case the stop could not be written.
        if (::poll(fds, 2, 10) < 0 && errno != EINTR) break;
        stopping = fds[1].revents != 0 || shared.stopping;
        // Once stopped, the changes not yet seen are taken too.
        try {
            settled = take_events(notify, then);
        } catch (...) {
            shared.failed = std::current_exception();  // for finish to throw, as if it had been done there
            settled = true;
        }
    }
    mark_done(shared);
    return then;
}

bool RunSettled::take_events(int notify, std::function<void()>& then) {
    alignas(inotify_event) char buf[4096];
    bool changed = false;
    for (;;) {
        const ssize_t n = ::read(notify, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
            // A lost change may be the one looked for.
            if ((e->mask & IN_Q_OVERFLOW) || (e->len && info_ == e->name)) changed = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
    return changed && settle_(then);
}

}  // namespace vr
