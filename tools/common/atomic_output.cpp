#include "atomic_output.hpp"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace common {
namespace fs = std::filesystem;

namespace {

// Ends each temporary's name, and remove_orphans looks for the same ending, so the two must change
// together.
constexpr const char* kSuffix = ".partial";
constexpr std::size_t kMostLinks = 40;

std::string describe(const fs::path& target, int error) {
    return "cannot write " + target.string() + ": " + std::strerror(error);
}

// Waits until fd is ready for `events` or cancel is readable; false (errno
// ECANCELED) on the latter.
bool wait_for(int fd, short events, int cancel, int timeout_ms) {
    // A timeout also returns true, and the caller then tries again. poll skips a negative fd, so
    // passing -1 makes this a sleep that cancel can cut short.
    pollfd p[2] = {{fd, events, 0}, {cancel, POLLIN, 0}};
    for (;;) {
        int n = ::poll(p, cancel >= 0 ? 2 : 1, timeout_ms);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (cancel >= 0 && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            errno = ECANCELED;
            return false;
        }
        return true;
    }
}

bool write_all(int fd, const char* data, std::size_t size, int cancel) {
    while (size) {
        ssize_t n = ::write(fd, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!wait_for(fd, POLLOUT, cancel, -1)) return false;
            continue;
        }
        if (n == 0) errno = EIO;
        return false;
    }
    return true;
}

#ifdef __linux__
// Starts the disk writes of a file's pages on a thread of its own: each
// start walks the pages written, which the writer need not wait for.
class Writeback {
public:
    explicit Writeback(int fd) : fd_(fd), thread_([this] { run(); }) {}
    ~Writeback() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    Writeback(const Writeback&) = delete;
    Writeback& operator=(const Writeback&) = delete;

    // The bytes before end are written and may be started.
    void written_to(off_t end) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            asked_ = end;
        }
        wake_.notify_one();
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stop_ || asked_ > sent_; });
            if (stop_) return;
            const off_t from = sent_, to = asked_;
            sent_ = to;
            lock.unlock();
            // Only a start: the sync when committing still waits for it all.
            [[maybe_unused]] int ignored = ::sync_file_range(fd_, from, to - from, SYNC_FILE_RANGE_WRITE);
            lock.lock();
        }
    }

    const int fd_;
    std::mutex mutex_;
    std::condition_variable wake_;
    off_t asked_ = 0, sent_ = 0;
    bool stop_ = false;
    std::thread thread_;  // last: it starts once the rest is ready
};
#endif

class FdBuffer : public std::streambuf {
public:
    FdBuffer() : buffer_(1 << 16) { setp(buffer_.data(), buffer_.data() + buffer_.size()); }
    // early_writeback: the file is made durable once whole, so its pages are
    // sent to the disk as they are written, not all at the end.
    void attach(int fd, int cancel, bool early_writeback) {
        fd_ = fd;
        cancel_ = cancel;
#ifdef __linux__
        early_writeback_ = early_writeback;
#else
        (void)early_writeback;
#endif
    }
    int error() const { return error_; }
    // Before the file is synced or closed: no start of its writes is left.
    void stop_writeback() {
#ifdef __linux__
        writeback_.reset();
#endif
    }
    bool drain() {
        if (error_) return false;
        const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
        setp(buffer_.data(), buffer_.data() + buffer_.size());
        if (n && !write_all(fd_, buffer_.data(), n, cancel_)) {
            error_ = errno ? errno : EIO;
            return false;
        }
        wrote(n);
        return true;
    }

protected:
    int_type overflow(int_type c) override {
        if (!drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return drain() ? 0 : -1; }
    // A large write goes straight out rather than through the buffer.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (n < static_cast<std::streamsize>(buffer_.size())) return std::streambuf::xsputn(s, n);
        if (!drain()) return 0;
        if (!write_all(fd_, s, static_cast<std::size_t>(n), cancel_)) {
            error_ = errno ? errno : EIO;
            return 0;
        }
        wrote(static_cast<std::size_t>(n));
        return n;
    }

private:
#ifdef __linux__
    void wrote(std::size_t n) {
        written_ += static_cast<off_t>(n);
        // Small steps leave little for the sync to wait for.
        constexpr off_t kWriteback = 512 << 10;
        if (early_writeback_ && written_ - sent_ >= kWriteback) {
            if (!writeback_ && !writeback_failed_) {
                try {
                    writeback_ = std::make_unique<Writeback>(fd_);
                } catch (const std::exception&) {
                    writeback_failed_ = true;  // no thread to be had: started here
                }
            }
            if (writeback_) {
                writeback_->written_to(written_);
            } else {
                [[maybe_unused]] int ignored =
                    ::sync_file_range(fd_, sent_, written_ - sent_, SYNC_FILE_RANGE_WRITE);
            }
            sent_ = written_;
        }
    }
    bool early_writeback_ = false, writeback_failed_ = false;
    off_t written_ = 0, sent_ = 0;
    std::unique_ptr<Writeback> writeback_;
#else
    void wrote(std::size_t) {}
#endif

    std::vector<char> buffer_;
    int fd_ = -1, cancel_ = -1;
    int error_ = 0;
};

struct Resolved {
    fs::path path;          // where the bytes go
    bool straight = false;  // written in place: not a regular file
    bool exists = false;
    mode_t mode = 0;
};

// Checked at each link, before it is followed: /dev/stdout leads through /proc to a name that may
// not be a real path, such as that of a pipe. Normalizing first means "/dev/../tmp/x" does not
// count.
bool names_a_stream(const fs::path& p) {
    const std::string s = fs::absolute(p).lexically_normal().string();
    return s.rfind("/dev/", 0) == 0 || s.rfind("/proc/", 0) == 0;
}

// Follows the link chain of the last component by hand, so that a link to
// a name not made yet still leads there.
Resolved resolve(const fs::path& target) {
    Resolved r;
    r.path = target;
    for (std::size_t hop = 0;; ++hop) {
        if (names_a_stream(r.path)) {
            r.straight = true;
            return r;
        }
        struct stat st {};
        if (::lstat(r.path.c_str(), &st) != 0) {
            // Nothing there yet: the path reached is the one to create, and exists stays false.
            if (errno == ENOENT) return r;
            throw OutputError(describe(target, errno));
        }
        if (S_ISLNK(st.st_mode)) {
            // Forty links are followed and a forty-first is refused, which also ends a circle of
            // links.
            if (hop == kMostLinks) throw OutputError(describe(target, ELOOP));
            // Some file systems give a link's size as 0, hence the 255. The spare room shows
            // truncation: a result that fills the buffer means the link is longer than expected,
            // and it is refused.
            std::vector<char> link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 2);
            ssize_t n = ::readlink(r.path.c_str(), link.data(), link.size());
            if (n < 0 || static_cast<std::size_t>(n) >= link.size()) throw OutputError(describe(target, n < 0 ? errno : ELOOP));
            fs::path next(std::string(link.data(), static_cast<std::size_t>(n)));
            // A relative link counts from its own folder: out/latest pointing to run1.txt gives
            // out/run1.txt.
            r.path = next.is_absolute() ? next : r.path.parent_path() / next;
            continue;
        }
        if (S_ISDIR(st.st_mode)) throw OutputError(describe(target, EISDIR));
        r.exists = true;
        r.mode = st.st_mode & 07777;
        r.straight = !S_ISREG(st.st_mode);
        return r;
    }
}

// Eight bytes become 16 hex digits, 0xa7 giving "a7". GRND_NONBLOCK avoids waiting for the
// system's random pool; the clock stands in when it is not ready.
std::string hex_token() {
    unsigned char bytes[8] = {};
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // Only the exclusive create has to be right; this just spreads names.
        timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const unsigned long long t = static_cast<unsigned long long>(now.tv_sec) * 1000000000ull +
                                     static_cast<unsigned long long>(now.tv_nsec);
        std::memcpy(bytes, &t, sizeof bytes);
    }
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (unsigned char b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// ".NAME." then the owner's process id: a name cut short to leave room for
// the rest within a file name's 255 bytes.
std::string temporary_stem(const fs::path& path) {
    std::string base = path.filename().string();
    // With 200 bytes of name, two dots, a process id of up to 10 digits, a dot, 16 hex digits and
    // ".partial", the whole is at most 238 bytes.
    if (base.size() > 200) base.resize(200);
    return "." + base + ".";
}

// What runs of this output that were killed left behind.
void remove_orphans(const fs::path& dir, const std::string& stem) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    const std::string self = std::to_string(::getpid());
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.rfind(stem, 0) != 0 || name.size() < stem.size() + std::strlen(kSuffix) ||
            name.compare(name.size() - std::strlen(kSuffix), std::string::npos, kSuffix) != 0)
            continue;
        // For ".out.1234.89ab.partial" and stem ".out.", rest starts with "1234." and dot is 4. A
        // temporary of out.txt also matches the stem, but its rest starts with "txt", not digits,
        // and is skipped. This process's own id is skipped because another output of it may be in
        // use.
        const std::string rest = name.substr(stem.size());
        const std::size_t dot = rest.find('.');
        if (dot == 0 || dot == std::string::npos || rest.substr(0, dot) == self ||
            rest.find_first_not_of("0123456789") < dot)
            continue;
        const long pid = std::strtol(rest.c_str(), nullptr, 10);
        // Signal 0 only asks whether the process exists. Only ESRCH permits removal; EPERM means
        // it is alive under another user.
        if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) ::unlinkat(::dirfd(d), name.c_str(), 0);
    }
    ::closedir(d);
}

// A FIFO opened for writing blocks until a reader comes; without O_NONBLOCK
// nothing could end that wait.
int open_straight(const fs::path& path, int cancel) {
    for (;;) {
        // With O_NONBLOCK a FIFO without a reader fails with ENXIO instead of blocking, and is
        // tried again every 100 ms until cancelled. The flag stays on the descriptor, which is why
        // write_all handles EAGAIN.
        int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (cancel >= 0 ? O_NONBLOCK : 0));
        if (fd >= 0 || cancel < 0) return fd;
        if (errno == EINTR) continue;
        if (errno != ENXIO) return -1;
        if (!wait_for(-1, 0, cancel, 100)) return -1;
    }
}

// A file of this size or more is slow to free; a smaller one is not worth the link.
void keep_replaced(const fs::path& path, const fs::path& keep) {
    constexpr off_t kLarge = 8 << 20;
    struct stat st;
    if (keep.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
        st.st_size < kLarge)
        return;
    // Failing (another disk, say), the rename frees the file as it always did.
    [[maybe_unused]] int ignored = ::link(path.c_str(), keep.c_str());
}

}  // namespace

void drop_cached(const fs::path& target) noexcept {
    // Smaller files are quickly freed with the rename.
    constexpr off_t kWorthIt = 1 << 20;
    try {
        const Resolved where = resolve(target);
        if (where.straight || !where.exists) return;
        const int fd = ::open(where.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= kWorthIt)
            [[maybe_unused]] int ignored = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    } catch (...) {
        // memory: the pages are freed when the file is replaced, as ever
    }
}

struct AtomicOutput::State {
    fs::path target;
    OutputOptions options;
    Resolved where;
    fs::path temporary;  // empty when written straight through
    int fd = -1;
    bool done = false;
    FdBuffer buffer;
    // Declared after buffer, whose address it takes; the State lives on the heap, so that address
    // stays valid if the owning pointer moves.
    std::ostream out{&buffer};

    void fail(int error) {
        buffer.stop_writeback();
        if (fd >= 0) ::close(fd);
        fd = -1;
        if (!temporary.empty()) ::unlink(temporary.c_str());
        done = true;
        throw OutputError(describe(target, error));
    }
};

AtomicOutput::AtomicOutput(const fs::path& target, OutputOptions options) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.target = target;
    s.options = options;
    s.where = resolve(target);
    if (s.where.straight) {
        s.fd = open_straight(s.where.path, options.cancel_fd);
        if (s.fd < 0) throw OutputError(describe(target, errno));
    } else {
        fs::path dir = s.where.path.parent_path();
        if (dir.empty()) dir = ".";
        const std::string stem = temporary_stem(s.where.path);
        remove_orphans(dir, stem);
        for (int attempt = 0; s.fd < 0; ++attempt) {
            s.temporary = dir / (stem + std::to_string(::getpid()) + "." + hex_token() + kSuffix);
            s.fd = ::open(s.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (s.fd < 0 && (errno != EEXIST || attempt == 100)) {
                s.temporary.clear();
                throw OutputError(describe(target, errno));
            }
        }
        if (s.where.exists) {
            [[maybe_unused]] int ignored = ::fchmod(s.fd, s.where.mode & 0777);
        }
    }
    s.buffer.attach(s.fd, options.cancel_fd, !s.temporary.empty());
}

AtomicOutput::~AtomicOutput() {
    State& s = *state_;
    s.buffer.stop_writeback();
    if (s.fd >= 0) ::close(s.fd);
    if (!s.done && !s.temporary.empty()) ::unlink(s.temporary.c_str());
}

std::ostream& AtomicOutput::stream() {
    return state_->out;
}

bool AtomicOutput::replaces() const {
    return !state_->where.straight;
}

void AtomicOutput::commit() {
    State& s = *state_;
    if (s.done) throw OutputError(describe(s.target, EBADF));
    if (!s.out.flush() || !s.buffer.drain()) s.fail(s.buffer.error() ? s.buffer.error() : EIO);
    if (s.temporary.empty()) {
        int fd = s.fd;
        s.fd = -1;
        s.done = true;
        if (::close(fd) != 0 && errno != EINTR) throw OutputError(describe(s.target, errno));
        return;
    }
    // The sync waits for the writes started beside it too.
    if (::fsync(s.fd) != 0) s.fail(errno);
    s.buffer.stop_writeback();
    int fd = s.fd;
    s.fd = -1;
    if (::close(fd) != 0 && errno != EINTR) s.fail(errno);
    keep_replaced(s.where.path, s.options.keep_replaced);
    if (::rename(s.temporary.c_str(), s.where.path.c_str()) != 0) s.fail(errno);
    s.done = true;
    // The rename itself reaches the disk with its folder.
    fs::path dir = s.where.path.parent_path();
    int d = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
        [[maybe_unused]] int ignored = ::fsync(d);
        ::close(d);
    }
}

}  // namespace common
