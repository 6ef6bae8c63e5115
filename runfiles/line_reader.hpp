// Reads a text file line by line in bounded memory, whatever it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace runfiles {

class LineReader {
public:
    // Lines longer than this are cut; no line the programs write comes near.
    static constexpr std::size_t kMaxLine = 64 * 1024;

    // Only a regular file is opened: a FIFO or a device in a run's folder
    // would block the read or never end.
    explicit LineReader(const std::string& path);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    bool ok() const { return fd_ >= 0 && error_ == 0; }

    // The next line without its line end (a carriage return before the line
    // feed is dropped); false at the end of the file or on a read error.
    bool next(std::string& line);
    // The same as a view, valid until the next call.
    bool next(std::string_view& line);
    bool was_cut() const { return cut_; }
    // Passes the next n line ends, as n calls of next would, without making
    // the lines; false when the file ends (or a read fails: ask failed())
    // first, after which no line is left that next could give.
    bool skip(std::uint64_t n);
    // Reads from byte begin up to byte end alone, from then on; false when
    // the file cannot be positioned there.
    bool range(std::uint64_t begin, std::uint64_t end);
    bool failed() const { return error_ != 0; }
    // Why the open or a read failed.
    std::string failure() const;
    bool missing() const;

private:
    bool fill();  // more bytes after end_; false when there are none

    int fd_ = -1;
    int error_ = 0;
    // Read in blocks: a character at a time is what made reports slow. Not
    // zeroed: a piece of a large file opens a reader of its own.
    std::unique_ptr<char[]> buf_;
    std::size_t size_ = 0;
    std::size_t begin_ = 0, end_ = 0;
    bool eof_ = false;
    std::uint64_t left_ = ~std::uint64_t{0};  // bytes the range has still to give
    std::string cut_line_;
    bool cut_ = false;
};

}  // namespace runfiles
