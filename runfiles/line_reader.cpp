/*
 * Hands out a text file's lines from one fixed buffer, so memory stays bounded however long a line
 * is. The unread bytes lie between begin_ and end_; next and skip consume from the front and call
 * fill when they need more, which moves the remainder down and reads behind it. range repositions
 * the descriptor and sets left_, the number of bytes fill may still read. A failure stays in
 * error_ and stops further reads, so a caller whose loop has ended asks failed() to tell an error
 * from the end.
 */
#include "line_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace runfiles {
namespace {

// Not an errno value: the file is there but is no regular file.
constexpr int kNotRegular = -1;

}  // namespace

LineReader::LineReader(const std::string& path) {
    // O_NONBLOCK keeps the open itself from waiting on a FIFO without a writer; it is cleared
    // again once fstat has shown a regular file.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    struct stat st;
    if (::fstat(fd_, &st) != 0) {
        error_ = errno;
    } else if (S_ISDIR(st.st_mode)) {
        error_ = EISDIR;
    } else if (!S_ISREG(st.st_mode)) {
        error_ = kNotRegular;
    } else {
        int flags = ::fcntl(fd_, F_GETFL);
        if (flags == -1 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) == -1) error_ = errno;
    }
    if (error_ == 0) {
        size_ = 4 * kMaxLine;
        buf_.reset(new char[size_]);
    }
}

LineReader::~LineReader() {
    if (fd_ >= 0) ::close(fd_);
}

std::string LineReader::failure() const {
    if (error_ == kNotRegular) return "not a regular file";
    return std::strerror(error_);
}

bool LineReader::missing() const {
    return error_ == ENOENT;
}

// Callers leave at most kMaxLine unread bytes, so after the move at least three quarters of the
// buffer is free. With a full buffer the read would ask for 0 bytes, and its 0 would pass for the
// end of the file.
bool LineReader::fill() {
    if (eof_ || !ok()) return false;
    if (begin_ > 0) {
        std::memmove(buf_.get(), buf_.get() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    for (;;) {
        if (left_ == 0) {
            eof_ = true;
            return false;
        }
        const ssize_t n = ::read(fd_, buf_.get() + end_, std::min<std::uint64_t>(size_ - end_, left_));
        if (n > 0) {
            end_ += static_cast<std::size_t>(n);
            left_ -= static_cast<std::uint64_t>(n);
            return true;
        }
        if (n == 0) {
            eof_ = true;
            return false;
        }
        if (errno == EINTR) continue;
        error_ = errno;
        return false;
    }
}

bool LineReader::range(std::uint64_t begin, std::uint64_t end) {
    if (!ok()) return false;
    if (::lseek(fd_, static_cast<off_t>(begin), SEEK_SET) == static_cast<off_t>(-1)) {
        error_ = errno;
        return false;
    }
    begin_ = end_ = 0;
    eof_ = false;
    // An empty or reversed range leaves 0, so the next fill reports the end without reading.
    left_ = end > begin ? end - begin : 0;
    return true;
}

bool LineReader::next(std::string_view& line) {
    cut_ = false;
    for (;;) {
        const char* start = buf_.get() + begin_;
        const std::size_t avail = end_ - begin_;
        // One byte past kMaxLine is searched, so a line of exactly kMaxLine bytes with its line
        // feed still comes out whole.
        const char* nl = static_cast<const char*>(std::memchr(start, '\n', std::min(avail, kMaxLine + 1)));
        if (nl) {
            std::size_t n = static_cast<std::size_t>(nl - start);
            begin_ += n + 1;
            if (n > 0 && start[n - 1] == '\r') --n;
            line = std::string_view(start, n);
            return true;
        }
        if (avail > kMaxLine) {
            // Too long: its first kMaxLine characters, the rest up to the line end dropped.
            cut_line_.assign(start, kMaxLine);
            // The copy above is needed because fill, while the line end is looked for, overwrites
            // the buffer a view would point into.
            begin_ += kMaxLine;
            for (;;) {
                const char* from = buf_.get() + begin_;
                const char* p = static_cast<const char*>(std::memchr(from, '\n', end_ - begin_));
                if (p) {
                    begin_ += static_cast<std::size_t>(p - from) + 1;
                    break;
                }
                begin_ = end_;
                if (!fill()) break;
            }
            if (failed()) return false;
            cut_ = true;
            line = cut_line_;
            return true;
        }
        if (!fill()) {
            // A read error is never the end of the file: the caller asks failed().
            if (failed() || avail == 0) return false;
            // The last line has no line feed; avail is above 0 here, so back() has a character to
            // look at.
            line = std::string_view(buf_.get() + begin_, avail);  // fill may have moved it
            begin_ = end_;
            if (line.back() == '\r') line.remove_suffix(1);
            return true;
        }
    }
}

bool LineReader::skip(std::uint64_t n) {
    cut_ = false;
    while (n) {
        const char* p = buf_.get() + begin_;
        const char* const end = buf_.get() + end_;
        while (n && p < end) {
            const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
            // The rest of a line goes: only its end is looked for.
            p = nl ? static_cast<const char*>(nl) + 1 : end;
            if (nl) --n;
        }
        begin_ = static_cast<std::size_t>(p - buf_.get());
        if (n && !fill()) return false;
    }
    return true;
}

bool LineReader::next(std::string& line) {
    std::string_view view;
    if (!next(view)) {
        line.clear();
        return false;
    }
    line.assign(view);
    return true;
}

}  // namespace runfiles
