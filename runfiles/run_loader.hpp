// Finds a run's output files in a directory and reads them into a report.
// The error lines themselves are not kept: a run may have millions, so they
// are counted here and read again by for_each_line when the report is written.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "line_counts.hpp"
#include "line_sources.hpp"
#include "run_model.hpp"

namespace runfiles {

// A missing, unreadable or malformed input file.
class LoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct LoadOptions {
    std::optional<unsigned long> batch;      // read the batch run with this number
    std::optional<std::string> record_code;  // 93042 or 93041, when both ran here
    bool leave_out_explained = false;        // see RunReport
    unsigned long title_line = 0;
    std::vector<unsigned long> explained_lines;
    // False: the error lines are not read now (no counts, tables or structure
    // errors from them), only by for_each_line.
    bool read_lines = true;
    // The data file's lines, when the caller has counted them: it is not read again.
    std::optional<unsigned long long> data_file_lines;
    // The error file's lines, when the caller has counted them (comma layout):
    // it is not read again.
    std::shared_ptr<const CountedLines> counted;
};

RunReport load_run(const std::filesystem::path& dir, const LoadOptions& options);

// Calls visit for every error line of the run, in file order.
void for_each_line(const RunReport& report, const std::function<void(const ErrorLine&)>& visit);

// The run's one error file cut into pieces to be read side by side, or
// none when its lines are not read so (a batch run, lines held in memory).
struct LinePieces {
    LineSource source;  // its layout read from its header
    std::vector<Piece> pieces;
};
LinePieces line_pieces(const RunReport& report, std::size_t piece_bytes);
// Calls visit for the error lines of one piece as for_each_line would.
// False when the piece holds a data structure error: the lines after it
// may then depend on one before the piece, so only a piece read from
// there to the end is read as the whole file would be.
bool for_each_line_in(const RunReport& report, const LineSource& source, const Piece& piece,
                      const std::function<void(const ErrorLine&)>& visit);

}  // namespace runfiles
