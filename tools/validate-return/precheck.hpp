// Looks over a data file before it is validated: which program and layout it
// needs, and the usual mistakes of exported files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vr {

enum class Program { contract, staff };
enum class Layout { comma, fixed };

const char* program_code(Program p);  // "93042" / "93041"
const char* program_name(Program p);  // "contract" / "staff"
const char* layout_name(Layout l);    // "comma" / "fixed"

struct Problem {
    unsigned long line = 0;
    std::string text;
    std::string fix;
    bool worked_around = false;  // the copy the programs read has it fixed
    unsigned long column = 1;    // where on the line, for editors
};

// A line start in a file, and the line feeds before it.
struct LineMark {
    std::uint64_t offset = 0;
    std::uint64_t line_feeds = 0;
};

struct Precheck {
    std::optional<Program> program;  // from the first record's type
    std::optional<Layout> layout;    // from the first record's separator
    std::vector<Problem> problems;
    bool meaningless = false;  // validating would tell nothing useful

    // What a copy for the programs must leave out or change; each keeps the
    // line numbers of the records as an editor shows them.
    std::size_t bom_bytes = 0;
    bool convert_line_ends = false;  // some line ends are a carriage return alone
    std::uintmax_t keep_bytes = 0;   // offset after the last line that is not blank

    unsigned long header_line = 0;  // the line of column titles, or 0
    // Lines whose breaches a named problem explains (empty rows, a record of
    // the other type, the rest of a record cut by a line break), ascending.
    std::vector<unsigned long> explained_lines;
    unsigned long lines = 0;        // lines the programs will read
    std::uintmax_t bytes = 0;
    // Line feeds, and one more for a last line without one, as reports count
    // a file's lines; absent when the lines were not read.
    std::optional<unsigned long long> file_lines;
    bool unreadable = false;  // a read failed, and nothing here is to be trusted
    // Every byte of the lines printable ASCII, which the programs take
    // whole; false too when it was not looked for.
    bool printable = false;

    bool needs_copy() const { return bom_bytes || convert_line_ends || keep_bytes != bytes; }
};

// Reads the whole stream once. The overrides stand for --program/--layout.
Precheck precheck(std::istream& in, std::optional<Program> program, std::optional<Layout> layout);

// The same for a regular file at path, also open as in: a file whose lines
// need no more than a glance is read in large blocks over up to `threads`
// threads (0: as many as the machine has cores, up to 8), any other
// through in. A failed read of either leaves in.bad() or unreadable.
Precheck precheck_file(const std::filesystem::path& path, std::istream& in, std::optional<Program> program,
                       std::optional<Layout> layout, unsigned threads = 0);
struct PlainScanOptions;
Precheck precheck_file(const std::filesystem::path& path, std::istream& in, std::optional<Program> program,
                       std::optional<Layout> layout, const PlainScanOptions& options);

// What the first lines and the last of a regular file tell, when that is
// all that decides how the program is run: its program, layout and line of
// titles, with no byte-order mark, carriage return alone or blank line at
// the end to mend. Nothing when they do not tell, or the file is small;
// unreadable when a read failed. The whole pre-check then says whether a
// run begun on this stands: it does when same_run().
std::optional<Precheck> precheck_start(const std::filesystem::path& path, std::optional<Program> program,
                                       std::optional<Layout> layout);
bool same_run(const Precheck& start, const Precheck& whole);

// Writes the copy the programs read in place of a file that needs_copy();
// gives its lines as the programs count them (its line feeds, and a last
// line without one), or nothing when it could not be written whole.
std::optional<unsigned long long> write_clean_copy(std::istream& in, std::ostream& out, const Precheck& checked);

}  // namespace vr
