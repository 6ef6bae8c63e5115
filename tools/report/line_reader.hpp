// Reads a text file line by line in bounded memory, whatever it holds.
#pragma once

#include <cstddef>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace report {

class LineReader {
public:
    // Lines longer than this are cut; no line the programs write comes near.
    static constexpr std::size_t kMaxLine = 64 * 1024;

    explicit LineReader(const std::string& path);
    bool ok() const { return static_cast<bool>(in_); }

    // The next line without its line end (a carriage return before the line
    // feed is dropped); false at the end of the file.
    bool next(std::string& line);
    // The same as a view, valid until the next call.
    bool next(std::string_view& line);
    bool was_cut() const { return cut_; }
    bool failed() const { return in_.bad(); }

private:
    bool fill();  // more bytes after end_; false when there are none

    std::ifstream in_;
    std::vector<char> buf_;  // read in blocks: a character at a time is what made reports slow
    std::size_t begin_ = 0, end_ = 0;
    std::string cut_line_;
    bool cut_ = false;
};

}  // namespace report
