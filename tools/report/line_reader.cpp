/*
 * Serves lines from a fixed buffer of four times kMaxLine, so memory stays bounded however long a
 * line is. Both next overloads share one path: it searches the unread bytes between begin_ and
 * end_ for a line feed and calls fill when they hold no whole line. The views point into that
 * buffer or into cut_line_, which is why a later call invalidates them.
 */
#include "line_reader.hpp"

#include <algorithm>
#include <cstring>

namespace report {

LineReader::LineReader(const std::string& path) : in_(path, std::ios::binary), buf_(4 * kMaxLine) {}

bool LineReader::fill() {
    if (!in_) return false;
    // Moving the unread bytes to the front makes room behind them; next calls this with at most
    // kMaxLine unread, so the read size is never zero.
    if (begin_ > 0) {
        std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    in_.read(buf_.data() + end_, static_cast<std::streamsize>(buf_.size() - end_));
    const std::size_t got = static_cast<std::size_t>(in_.gcount());
    end_ += got;
    return got > 0;
}

bool LineReader::next(std::string_view& line) {
    cut_ = false;
    for (;;) {
        const char* start = buf_.data() + begin_;
        const std::size_t avail = end_ - begin_;
        // The extra byte lets a line of exactly kMaxLine characters find its line feed, at index
        // kMaxLine.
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
            begin_ += kMaxLine;
            for (;;) {
                const char* from = buf_.data() + begin_;
                const char* p = static_cast<const char*>(std::memchr(from, '\n', end_ - begin_));
                if (p) {
                    begin_ += static_cast<std::size_t>(p - from) + 1;
                    break;
                }
                begin_ = end_;
                if (!fill()) break;
            }
            cut_ = true;
            line = cut_line_;
            return true;
        }
        if (!fill()) {
            if (avail == 0) return false;
            line = std::string_view(buf_.data() + begin_, avail);  // fill may have moved it
            begin_ = end_;
            if (line.back() == '\r') line.remove_suffix(1);
            return true;
        }
    }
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

}  // namespace report
