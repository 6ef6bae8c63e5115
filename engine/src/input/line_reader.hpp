// Buffered reading of data-file lines into a fixed line buffer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace engine {

struct LineRead {
    uint32_t length = 0;     // characters stored, line feed excluded
    bool line_feed = false;  // the line ended with a line feed
    bool too_long = false;   // characters beyond the buffer's room were dropped
};

// A line of bytes characters before its line feed (or the end of the
// file), the last of them last, as at most max characters are kept of it: a
// CR right before the line feed is part of the line end, not the text.
inline LineRead line_read_of(uint64_t bytes, char last, bool line_feed, uint32_t max) {
    const uint64_t text = line_feed && bytes > 0 && last == '\r' ? bytes - 1 : bytes;
    LineRead read;
    read.length = static_cast<uint32_t>(text < max ? text : max);
    read.line_feed = line_feed;
    read.too_long = text > max;
    return read;
}

class LineReader {
public:
    LineReader(FILE* file, size_t buffer_size = 1 << 18);

    // Reads one line, a CR LF pair counting as LF, storing at most max
    // characters into dest (the rest of the line is dropped). False at the
    // end of the file or on a read error (see failed()).
    bool next(char* dest, uint32_t max, LineRead& out);
    bool failed() const { return failed_; }
    // Where the next line starts in the file; -1 when the stream cannot
    // tell (a pipe).
    int64_t offset() const { return start_ < 0 ? -1 : start_ + static_cast<int64_t>(pos_); }
    // Goes on from offset, for a regular file others have read ahead in;
    // a failed seek counts as a read error.
    void seek(int64_t offset);
    // Others reading the same file met a read error.
    void fail() { failed_ = true; }

private:
    bool fill();

    FILE* file_;
    std::vector<char> buf_;
    size_t pos_ = 0;
    size_t end_ = 0;
    int64_t start_ = -1;  // file offset of buf_[0]
    bool eof_ = false;
    bool failed_ = false;
};

}  // namespace engine
