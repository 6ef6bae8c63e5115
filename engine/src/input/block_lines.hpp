// The lines of a regular file that start in one block of its bytes, found
// by whichever thread reads the block, so that no single reader cuts every
// line. A block owns each line whose first byte lies in it; its last line
// is read on past the block's end, and the lines of a block that starts
// inside a line begin after that line's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "input/line_reader.hpp"

namespace engine {

struct BlockLines {
    std::vector<char> text;       // the bytes read, from the file's offset base
    std::vector<size_t> offsets;  // where each line starts in text
    std::vector<LineRead> lines;  // each line as LineReader::next gives it
    uint64_t base = 0;
    bool file_end = false;  // the file ended before the block did, or with its last line
    bool failed = false;    // a read failed; the lines before it are whole

    const char* line_text(size_t k) const { return text.data() + offsets[k]; }
    uint64_t line_offset(size_t k) const { return base + offsets[k]; }
};

// Reads the lines of fd that start in [from, to); from_line_start says that
// a line starts at from whatever the byte before it. Keeps at most max
// characters of a line, as LineReader::next. Reuses out's room.
void read_block_lines(int fd, uint64_t from, uint64_t to, bool from_line_start, uint32_t max, BlockLines& out);

// How many lines read_block_lines finds there, counted in room without
// cutting them; -1 when the read fails.
int64_t count_block_lines(int fd, uint64_t from, uint64_t to, bool from_line_start, std::vector<char>& room);

}  // namespace engine
