/*
 * Cuts a stream into lines through one buffer: next scans for a line feed and calls fill whenever
 * the buffer is used up, so a line may span several fills. While the stream can tell its place,
 * start_ plus pos_ is the offset of the next unread byte.
 */
#include "input/line_reader.hpp"

#include <cstring>

namespace engine {

LineReader::LineReader(FILE* file, size_t buffer_size) : file_(file), buf_(buffer_size ? buffer_size : 1) {
    if (file_) start_ = std::ftell(file_);
}

bool LineReader::fill() {
    if (eof_ || failed_ || !file_) return false;
    // Steps over the old buffer's bytes, so it must come before end_ is overwritten.
    if (start_ >= 0) start_ += static_cast<int64_t>(end_);
    pos_ = 0;
    end_ = std::fread(buf_.data(), 1, buf_.size(), file_);
    if (end_ == 0) {
        if (std::ferror(file_)) failed_ = true;
        eof_ = true;
        return false;
    }
    return true;
}

void LineReader::seek(int64_t offset) {
    // An empty buffer makes the next call read from the new place; an earlier failure stays set.
    pos_ = end_ = 0;
    eof_ = false;
    if (!file_ || offset < 0 || std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) {
        failed_ = true;
        return;
    }
    start_ = offset;
}

bool LineReader::next(char* dest, uint32_t max, LineRead& out) {
    out = LineRead{};
    uint64_t total = 0;  // characters of the line, stored or dropped
    uint32_t stored = 0;
    char last = '\0';
    bool any = false;
    bool line_feed = false;
    for (;;) {
        if (pos_ == end_ && !fill()) break;
        any = true;
        const char* start = buf_.data() + pos_;
        size_t avail = end_ - pos_;
        const char* lf = static_cast<const char*>(std::memchr(start, '\n', avail));
        size_t n = lf ? static_cast<size_t>(lf - start) : avail;
        if (n > 0) {
            size_t room = max - stored;
            size_t keep = n < room ? n : room;
            std::memcpy(dest + stored, start, keep);
            stored += static_cast<uint32_t>(keep);
            last = start[n - 1];
            total += n;
        }
        pos_ += n;
        if (lf) {
            ++pos_;
            line_feed = true;
            break;
        }
    }
    // A read error loses the line begun, even with part of it already in dest.
    if (failed_) return false;
    out = line_read_of(total, last, line_feed, max);
    // For "ab" CR LF and max 10, stored is 3 but length 2, so dest[2] is cleared.
    if (out.length < stored) dest[out.length] = '\0';  // the CR before the line feed
    return any;
}

}  // namespace engine
