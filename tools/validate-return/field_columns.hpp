// The column where a breached field starts, as an editor counts columns, so
// that a problem list can jump to it.
#pragma once

#include <filesystem>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "line_reader.hpp"
#include "precheck.hpp"

namespace vr {

unsigned field_count(Program program);
// Field number (from 1) of the field of this name, or 0.
unsigned field_number(Program program, const char* name);
unsigned field_width(Program program, unsigned field);
const char* field_name(Program program, unsigned field);
// The field's first column in a fixed-length line, from 1.
unsigned fixed_column(Program program, unsigned field);
// Where each field of a comma-separated line starts, from 0; a comma inside
// quotes does not end a field.
void comma_starts(std::string_view line, std::vector<std::size_t>& starts);
// Where field `field` (from 1) starts, as comma_starts finds it; nothing
// for field 0 or past the line's last field.
std::optional<std::size_t> comma_start(std::string_view line, unsigned field);

// Where the lines of a data file start, counted side by side, so that
// columns can be read from any line on.
class LineStarts {
public:
    explicit LineStarts(const std::filesystem::path& data);
    // The same from line starts already found in it (as the pre-check's
    // marks); counted afresh when they do not fit the file.
    LineStarts(const std::filesystem::path& data, const std::vector<LineMark>& marks);
    // Where line n (from 1) starts; nothing past the end of the file.
    std::optional<std::uint64_t> find(unsigned long n) const;

private:
    void count(int fd, std::uint64_t size);

    std::filesystem::path data_;
    std::vector<std::uint64_t> begins_;  // of each range; one more: the size
    std::vector<std::uint64_t> before_;  // line ends before each range
};

class FieldColumns {
public:
    // data is the file the program read; lines are asked for in order.
    FieldColumns(const std::filesystem::path& data, Program program, Layout layout);
    // The same, read from line `from` on, as if every line before it had
    // been asked for.
    FieldColumns(const std::filesystem::path& data, Program program, Layout layout, const LineStarts& starts,
                 unsigned long from);
    unsigned long column(unsigned long line, unsigned field);  // 1 when it cannot be told

private:
    Program program_;
    Layout layout_;
    std::unique_ptr<runfiles::LineReader> in_;
    unsigned long at_ = 0;   // the line last read
    std::string_view line_;  // its text, in the reader, until the reader reads on
};

}  // namespace vr
