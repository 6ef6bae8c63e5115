#include "side_removal.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <system_error>

namespace vr {
namespace {

using Batch = std::vector<const std::filesystem::path*>;

std::vector<Batch> batches_of(const std::vector<std::filesystem::path>& files) {
    constexpr off_t kBatch = 8 << 20;
    std::vector<Batch> batches;
    off_t in_batch = kBatch;
    for (const std::filesystem::path& f : files) {
        if (in_batch >= kBatch) {
            batches.emplace_back();
            in_batch = 0;
        }
        batches.back().push_back(&f);
        struct stat st;
        if (::stat(f.c_str(), &st) == 0) in_batch += st.st_size;
    }
    return batches;
}

void remove_batch(const Batch& batch) {
    for (const std::filesystem::path* f : batch) ::unlink(f->c_str());
}

// A thread for each batch but the last `own`; a batch no thread can be had
// for is removed at once.
void start(const std::vector<Batch>& batches, std::size_t own, std::vector<std::thread>& threads) {
    threads.reserve(batches.size());
    for (std::size_t i = 0; i + own < batches.size(); ++i) {
        try {
            threads.emplace_back(remove_batch, std::cref(batches[i]));
        } catch (const std::exception&) {
            remove_batch(batches[i]);  // no thread to be had
        }
    }
}

}  // namespace

SideRemoval::SideRemoval(std::vector<std::filesystem::path> files) : files_(std::move(files)) {
    batches_ = batches_of(files_);
    start(batches_, 0, threads_);
}

SideRemoval::~SideRemoval() {
    for (std::thread& t : threads_) t.join();
}

#ifndef __EMSCRIPTEN__
namespace {

// Freeing pages takes longer than reading them out: one thread fell behind
// the copy, and what it had left waited for the removal after it. More
// than a few only wait on one another for the pages' locks.
constexpr std::size_t kFreeingThreads = 3;

}  // namespace
#endif

FreedBehind::FreedBehind(std::vector<int> fds)
    : fds_(std::move(fds)), read_(fds_.size(), 0), freed_(fds_.size(), 0), busy_(fds_.size(), false) {
#ifndef __EMSCRIPTEN__
    const std::size_t threads = std::min(kFreeingThreads, fds_.size());
    threads_.reserve(threads);
    try {
        for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
    } catch (const std::system_error&) {
        // those started free it all; with none, all is left to the removal
    }
#endif
}

FreedBehind::~FreedBehind() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

namespace {

// Freed half a megabyte at a time, close behind the reader: each call
// takes the file's locks, and what is left when the copy ends is freed after it.
constexpr std::uint64_t kFreeStep = 512 << 10;

bool free_pages(int fd, std::uint64_t from, std::uint64_t to) {
#ifndef __EMSCRIPTEN__
    return ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from),
                       static_cast<off_t>(to - from)) == 0;
#else
    (void)fd, (void)from, (void)to;
    return false;
#endif
}

}  // namespace

void FreedBehind::read_to(std::size_t file, std::uint64_t offset) {
    bool due;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        read_[file] = offset;
        due = offset >= freed_[file] + kFreeStep;
    }
    if (due) wake_.notify_one();
}

void FreedBehind::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        std::size_t file = fds_.size();
        // A file is freed by one thread at a time, in order.
        wake_.wait(lock, [&] {
            for (file = 0; file < fds_.size(); ++file)
                if (!busy_[file] && read_[file] >= freed_[file] + kFreeStep) return true;
            return stop_;
        });
        if (stop_) return;
        // Whole pages only: the page the reader is in is not cleared.
        const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
        const std::uint64_t from = freed_[file], to = read_[file] / page * page;
        busy_[file] = true;
        lock.unlock();
        const bool freed = free_pages(fds_[file], from, to);
        lock.lock();
        busy_[file] = false;
        // A file that cannot be freed in part is not tried again.
        freed_[file] = freed ? to : UINT64_MAX - kFreeStep;
    }
}

void FreedAsWritten::written() noexcept {
    if (left_alone_) return;
    if (fd_ < 0) {
        // Opened for fallocate; the writer's own descriptor is not to be had.
        fd_ = ::open(file_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0 && errno == ENOENT) return;  // not written yet
        struct stat st;
        // A file of other names too holds more than the writer's lines.
        if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
            close();
            left_alone_ = true;
            return;
        }
    }
    struct stat st;
    if (::fstat(fd_, &st) != 0) return;
    // The page the writer is in is left to it.
    const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    const std::uint64_t to = static_cast<std::uint64_t>(st.st_size) / page * page;
    // A megabyte at least, so that each call is worth the file's locks.
    constexpr std::uint64_t kLeast = 1 << 20;
    if (to < freed_to_ + kLeast) return;
    if (!free_pages(fd_, freed_to_, to)) {
        // A file system that cannot free part of a file has freed nothing.
        if (errno != EOPNOTSUPP && errno != ENOSYS) tried_ = true;
        close();
        left_alone_ = true;
        return;
    }
    tried_ = true;
    freed_to_ = to;
}

void FreedAsWritten::close() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void remove_side_by_side(const std::vector<std::filesystem::path>& files) {
    const std::vector<Batch> batches = batches_of(files);
    std::vector<std::thread> threads;
    start(batches, 1, threads);
    if (!batches.empty()) remove_batch(batches.back());  // this thread's share
    for (std::thread& t : threads) t.join();
}

}  // namespace vr
