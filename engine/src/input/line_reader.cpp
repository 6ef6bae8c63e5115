#include "input/line_reader.hpp"

#include <cstring>

namespace engine {

LineReader::LineReader(FILE* file, size_t buffer_size) : file_(file), buf_(buffer_size ? buffer_size : 1) {}

bool LineReader::fill() {
    if (eof_ || failed_ || !file_) return false;
    pos_ = 0;
    end_ = std::fread(buf_.data(), 1, buf_.size(), file_);
    if (end_ == 0) {
        if (std::ferror(file_)) failed_ = true;
        eof_ = true;
        return false;
    }
    return true;
}

bool LineReader::next(char* dest, uint32_t max, LineRead& out) {
    out = LineRead{};
    uint64_t total = 0;  // characters of the line, stored or dropped
    char last = '\0';
    bool any = false;
    for (;;) {
        if (pos_ == end_ && !fill()) break;
        any = true;
        const char* start = buf_.data() + pos_;
        size_t avail = end_ - pos_;
        const char* lf = static_cast<const char*>(std::memchr(start, '\n', avail));
        size_t n = lf ? static_cast<size_t>(lf - start) : avail;
        if (n > 0) {
            size_t room = max - out.length;
            size_t keep = n < room ? n : room;
            std::memcpy(dest + out.length, start, keep);
            out.length += static_cast<uint32_t>(keep);
            last = start[n - 1];
            total += n;
        }
        pos_ += n;
        if (lf) {
            ++pos_;
            out.line_feed = true;
            // A CR right before the LF is part of the line end, not the text.
            if (total > 0 && last == '\r') {
                if (total <= max) dest[--out.length] = '\0';
                --total;
            }
            break;
        }
    }
    if (failed_) return false;
    out.too_long = total > max;
    return any;
}

}  // namespace engine
