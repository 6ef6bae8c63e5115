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

class LineReader {
public:
    LineReader(FILE* file, size_t buffer_size = 1 << 18);

    // Reads one line, a CR LF pair counting as LF, storing at most max
    // characters into dest (the rest of the line is dropped). False at the
    // end of the file or on a read error (see failed()).
    bool next(char* dest, uint32_t max, LineRead& out);
    bool failed() const { return failed_; }

private:
    bool fill();

    FILE* file_;
    std::vector<char> buf_;
    size_t pos_ = 0;
    size_t end_ = 0;
    bool eof_ = false;
    bool failed_ = false;
};

}  // namespace engine
