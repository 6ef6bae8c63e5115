/*
 * Copies a descriptor that can be read only once into a new file, or finds a name by which
 * standard input can be opened again. The variant for a named file opens it and hands the
 * descriptor to the same loop. That loop waits on the input and the run's wake descriptor
 * together, then moves bytes by splice or, where splice does not work, by read and write. Failures
 * come back as text, empty on success.
 */
#include "input_copy.hpp"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <poll.h>
#include <unistd.h>

#include "write_all.hpp"

namespace vr {
namespace {

std::string reason(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
constexpr bool kCanSplice = true;
ssize_t splice_some(int from, int to, std::size_t n) {
    return ::splice(from, nullptr, to, nullptr, n, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
}
#else
constexpr bool kCanSplice = false;
ssize_t splice_some(int, int, std::size_t) {
    errno = EINVAL;
    return -1;
}
#endif

}  // namespace

std::optional<std::filesystem::path> named_standard_input() {
    struct stat in {}, named {};
    // At an offset other than 0 part of the input is already consumed; opening the name would
    // start again at the first byte.
    if (::fstat(0, &in) != 0 || !S_ISREG(in.st_mode) || ::lseek(0, 0, SEEK_CUR) != 0) return std::nullopt;
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::canonical("/proc/self/fd/0", ec);
    // The path may by now lead to another file or to none, so device and inode must match the open
    // descriptor. Access is asked too, because a descriptor can be open on a file whose name this
    // process may not read.
    if (ec || ::stat(path.c_str(), &named) != 0 || named.st_dev != in.st_dev || named.st_ino != in.st_ino ||
        ::access(path.c_str(), R_OK) != 0)
        return std::nullopt;
    return path;
}

std::string copy_input(int fd, const std::filesystem::path& to, const Interrupt& interrupt,
                       std::atomic<std::uintmax_t>* bytes_read) {
    // O_EXCL makes an existing name an error, so nothing already there is overwritten. After a
    // later failure the partial copy stays at this name.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) return reason("cannot make a copy to validate");
    std::string failure;
    constexpr std::size_t kBlock = 1 << 20;
#if defined(F_SETPIPE_SZ)
    // A larger pipe wakes this side less often.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) ::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(kBlock));
#endif
    std::vector<char> buffer;
    bool spliced = kCanSplice;  // a pipe's pages go to the file without a copy through this process
    pollfd waits[2] = {{fd, POLLIN, 0}, {interrupt.wake_fd(), POLLIN, 0}};
    for (;;) {
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR) continue;
            failure = reason("cannot read it");
            break;
        }
        // Looked at before the input, so that a source that always has data cannot hold off an
        // interrupt.
        if (waits[1].revents) {
            failure = "interrupted";
            break;
        }
        ssize_t n = -1;
        if (spliced) {
            n = splice_some(fd, out, kBlock);
            if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
                // Not a pipe; or a failure, which splice does not say the side of: reading and
                // writing apart meet it again and name it.
                spliced = false;
                continue;
            }
        } else {
            if (buffer.empty()) buffer.resize(kBlock);
            n = ::read(fd, buffer.data(), buffer.size());
        }
        if (n > 0) {
            if (bytes_read) *bytes_read += static_cast<std::uintmax_t>(n);
            if (!spliced && !write_all(out, buffer.data(), static_cast<std::size_t>(n))) {
                failure = reason("cannot make a copy to validate");
                break;
            }
            continue;
        }
        if (n == 0) break;
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        failure = reason("cannot read it");
        break;
    }
    // Some file systems report a failed write only at close; an earlier failure keeps its own
    // message.
    if (::close(out) != 0 && failure.empty()) failure = reason("cannot make a copy to validate");
    return failure;
}

std::string copy_named_input(const std::filesystem::path& from, const std::filesystem::path& to,
                             const Interrupt& interrupt, std::atomic<std::uintmax_t>* bytes_read) {
    const int fd = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return reason("cannot read it");
    std::string failure = copy_input(fd, to, interrupt, bytes_read);
    ::close(fd);
    return failure;
}

}  // namespace vr
