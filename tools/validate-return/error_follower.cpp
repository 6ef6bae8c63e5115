#include "error_follower.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

namespace vr {
namespace {

// Where the last line end in [begin, end) of fd is, plus one; or nothing.
std::optional<std::uint64_t> after_last_line_end(int fd, std::uint64_t begin, std::uint64_t end) {
    char buf[1 << 16];
    while (end > begin) {
        const std::uint64_t from = end - std::min<std::uint64_t>(sizeof buf, end - begin);
        const ssize_t n = ::pread(fd, buf, static_cast<std::size_t>(end - from), static_cast<off_t>(from));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        if (const void* nl = ::memrchr(buf, '\n', static_cast<std::size_t>(n)))
            return from + static_cast<std::uint64_t>(static_cast<const char*>(nl) - buf) + 1;
        end = from;
    }
    return std::nullopt;
}

// Where the first line end at or after begin in fd is, plus one; or nothing.
std::optional<std::uint64_t> after_first_line_end(int fd, std::uint64_t begin, std::uint64_t end) {
    char buf[1 << 16];
    while (begin < end) {
        const ssize_t n = ::pread(fd, buf, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buf, end - begin)),
                                  static_cast<off_t>(begin));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        if (const void* nl = std::memchr(buf, '\n', static_cast<std::size_t>(n)))
            return begin + static_cast<std::uint64_t>(static_cast<const char*>(nl) - buf) + 1;
        begin += static_cast<std::uint64_t>(n);
    }
    return std::nullopt;
}

}  // namespace

ErrorFollower::ErrorFollower(std::filesystem::path file, std::size_t piece_bytes, Consumer consume)
    : file_(std::move(file)), piece_bytes_(std::max<std::size_t>(1, piece_bytes)), consume_(std::move(consume)) {
    thread_ = std::thread([this] { follow(); });
}

ErrorFollower::~ErrorFollower() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
}

bool ErrorFollower::finish() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (!whole_ || stop_) return false;
    // The file at the path must be the one followed, and no longer.
    struct stat at_path, followed;
    return fd_ >= 0 && ::stat(file_.c_str(), &at_path) == 0 && ::fstat(fd_, &followed) == 0 &&
           at_path.st_ino == followed.st_ino && at_path.st_dev == followed.st_dev &&
           static_cast<std::uint64_t>(followed.st_size) == offset_;
}

void ErrorFollower::follow() {
    // Often enough that a stretch waits little, seldom enough to cost nothing;
    // less often while the file does not grow, as in a run without breaches,
    // whose program then has the machine to itself.
    constexpr auto kPoll = std::chrono::microseconds(500);
    constexpr auto kIdlePoll = std::chrono::milliseconds(4);
    auto poll = kPoll;
    for (;;) {
        bool at_end;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait_for(lock, poll, [&] { return ended_ || stop_; });
            if (stop_) return;
            at_end = ended_;
        }
        bool handed = false;
        const std::uint64_t before = seen_;
        try {
            handed = hand_on(at_end);
        } catch (...) {
            // Out of memory in the consumer, say: the file is read back after the run.
        }
        poll = seen_ != before ? kPoll : std::min<std::chrono::microseconds>(2 * poll, kIdlePoll);
        if (!handed) {
            whole_ = false;
            return;
        }
        if (at_end) return;
    }
}

bool ErrorFollower::hand_on(bool at_end) {
    if (fd_ < 0) {
        fd_ = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) return !at_end && errno == ENOENT;  // not made yet
    }
    struct stat st;
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    seen_ = size;
    if (size < offset_) return false;  // written over from the start
    while (offset_ < size) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stop_) return true;
        }
        const std::uint64_t want = offset_ + piece_bytes_;
        if (!at_end && size < want) return true;  // a fuller stretch later
        std::optional<std::uint64_t> end = after_last_line_end(fd_, offset_, std::min(size, want));
        if (!end) end = after_first_line_end(fd_, std::min(size, want), size);
        if (!end) {
            if (!at_end) return true;  // the line is not complete yet
            end = size;
        }
        if (!consume_({offset_, *end})) return false;
        offset_ = *end;
    }
    return true;
}

}  // namespace vr
