// The data file's lines as the main loop reads them: lines read ahead and
// handed back (by a parallel stretch that stopped) come first, then the
// line reader's own.
#pragma once

#include <cstdint>
#include <vector>

#include "input/line_reader.hpp"

namespace engine {

// Lines in read order, each text stored whole.
struct LineBatch {
    std::vector<char> text;
    std::vector<LineRead> reads;
    std::vector<size_t> offsets;

    void add(const char* line, const LineRead& read) {
        offsets.push_back(text.size());
        text.insert(text.end(), line, line + read.length);
        reads.push_back(read);
    }
    size_t size() const { return reads.size(); }
};

class LineSource {
public:
    explicit LineSource(LineReader& reader) : reader_(reader) {}

    // As LineReader::next.
    bool next(char* dest, uint32_t max, LineRead& out);
    bool failed() const { return reader_.failed(); }
    // For a regular file read in blocks by others, with no line handed
    // back: as LineReader.
    int64_t offset() const { return reader_.offset(); }
    void seek(int64_t offset) { reader_.seek(offset); }
    void fail() { reader_.fail(); }

    // Lines to be read again before any not yet read.
    void hand_back(LineBatch&& lines);

private:
    LineReader& reader_;
    LineBatch back_;
    size_t next_back_ = 0;
};

}  // namespace engine
