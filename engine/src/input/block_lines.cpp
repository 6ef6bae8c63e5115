#include "input/block_lines.hpp"

#include <cstring>

#include "files/platform_files.hpp"

namespace engine {
namespace {

// Read at a time past the block's end, for its last line.
constexpr size_t kReadOn = 16 * 1024;

void add_line(BlockLines& out, size_t at, uint64_t bytes, char last, bool line_feed, uint32_t max) {
    out.offsets.push_back(at);
    out.lines.push_back(line_read_of(bytes, last, line_feed, max));
}

// The line from at, whose bytes fill text to its end with no line feed:
// reads on to its end, keeping the first max bytes in place and reading
// the rest over the bytes after them.
void read_on(int fd, BlockLines& out, size_t at, uint32_t max) {
    std::vector<char>& text = out.text;
    uint64_t bytes = text.size() - at;
    char last = text.back();
    uint64_t next = out.base + text.size();  // file offset to read from
    for (;;) {
        const size_t into = bytes > max ? at + max : at + bytes;
        if (text.size() < into + kReadOn) text.resize(into + kReadOn);
        const long got = platform::read_at(fd, text.data() + into, kReadOn, next);
        if (got < 0) {
            out.failed = true;  // the line is lost with the read, as LineReader loses it
            return;
        }
        if (got == 0) {
            out.file_end = true;
            add_line(out, at, bytes, last, false, max);
            return;
        }
        const size_t n = static_cast<size_t>(got);
        const char* lf = static_cast<const char*>(std::memchr(text.data() + into, '\n', n));
        if (lf) {
            const size_t k = static_cast<size_t>(lf - (text.data() + into));
            if (k > 0) last = text[into + k - 1];
            add_line(out, at, bytes + k, last, true, max);
            return;
        }
        bytes += n;
        last = text[into + n - 1];
        next += n;
    }
}

// Where the bytes of [from, to) are read from: the byte before tells
// whether a line starts at from.
uint64_t block_base(uint64_t from, bool from_line_start) {
    return from_line_start || from == 0 ? from : from - 1;
}

}  // namespace

int64_t count_block_lines(int fd, uint64_t from, uint64_t to, bool from_line_start, std::vector<char>& room) {
    const uint64_t base = block_base(from, from_line_start);
    room.resize(static_cast<size_t>(to - base));
    const long got = platform::read_at(fd, room.data(), room.size(), base);
    if (got < 0) return -1;
    const size_t have = static_cast<size_t>(got);
    int64_t lines = base == from && have > 0 ? 1 : 0;
    // A line feed starts a line of the block when a byte of the block follows it.
    const char* p = room.data();
    const char* end = have > 0 ? room.data() + have - 1 : p;
    while (p < end) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!lf) break;
        ++lines;
        p = lf + 1;
    }
    return lines;
}

void read_block_lines(int fd, uint64_t from, uint64_t to, bool from_line_start, uint32_t max, BlockLines& out) {
    out.offsets.clear();
    out.lines.clear();
    out.file_end = false;
    out.failed = false;
    out.base = block_base(from, from_line_start);
    const size_t want = static_cast<size_t>(to - out.base);
    out.text.resize(want);
    const long got = platform::read_at(fd, out.text.data(), want, out.base);
    if (got < 0) {
        out.text.clear();
        out.failed = true;
        return;
    }
    const size_t have = static_cast<size_t>(got);
    out.text.resize(have);
    const bool short_read = have < want;
    const char* text = out.text.data();
    size_t at = 0;  // the next line's start in text
    if (out.base != from) {
        const char* lf = have > 1 ? static_cast<const char*>(std::memchr(text, '\n', have - 1)) : nullptr;
        at = lf ? static_cast<size_t>(lf - text) + 1 : have;
    }
    const size_t owned_end = want;  // lines starting before it are the block's
    while (at < have && at < owned_end) {
        const char* lf = static_cast<const char*>(std::memchr(text + at, '\n', have - at));
        if (lf) {
            const size_t n = static_cast<size_t>(lf - (text + at));
            add_line(out, at, n, n > 0 ? text[at + n - 1] : '\0', true, max);
            at += n + 1;
            continue;
        }
        if (short_read) {
            add_line(out, at, have - at, text[have - 1], false, max);
            at = have;
            break;
        }
        read_on(fd, out, at, max);
        return;
    }
    if (short_read) out.file_end = true;
}

}  // namespace engine
