// The pre-check's fast way through a regular file: most files hold none of
// the mistakes that are named line by line, and their lines need no more
// than a glance each, so the file is read in large blocks split over
// threads. A file with any such line is left to the exact scan.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "line_scan.hpp"

namespace vr {

struct PlainScan {
    enum class Outcome { taken, part, left, unreadable };
    Outcome outcome = Outcome::left;  // left to the exact scan
    ScanFacts facts;
    // part: the facts are of the lines before this offset, where the exact
    // scan goes on, with the record type these lines have.
    std::uintmax_t resume_at = 0;
    std::optional<Program> first_type;
    std::uintmax_t bytes = 0;
    std::size_t bom_bytes = 0;  // a UTF-8 byte-order mark, which the lines start after
    // Taken, when asked for: line starts about a block apart from the file's
    // start on, ascending, each before the end of the file.
    std::vector<LineMark> marks;
    // Taken, when asked for: every byte of the lines is printable ASCII,
    // which the programs take whole.
    bool printable = false;
};

struct PlainScanOptions {
    unsigned threads = 0;                       // 0: the machine's cores, up to 8
    // Each thread's read: small enough to stay in the core's cache while it
    // is scanned, so that the file passes through memory once.
    std::size_t block = 256 << 10;
    std::uintmax_t bytes_per_thread = 8 << 20;  // less is not worth a thread
    bool marks = false;                         // keep the line starts the blocks reach
    bool printable = false;                     // look for bytes the programs call illegal
    // Called by precheck_file as soon as the block scan is over, with its
    // marks (none when it did not take the whole file).
    std::function<void(std::vector<LineMark>)> marked = {};
};

// The data file opened for reading, without waiting on a FIFO put in its place.
class DataFile {
public:
    explicit DataFile(const std::filesystem::path& path);
    ~DataFile();
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;
    int fd() const { return fd_; }  // negative when it could not be opened

private:
    int fd_;
};

// n bytes from at, fewer only at the end of the file; false on an error.
// Reads, not preads: the fault sweep counts reads of the data file.
bool read_at(int fd, char* buf, std::size_t n, std::uintmax_t at, std::size_t& got);

// Taken: the facts the exact scan would give. Part: from a line on, which
// holds a mistake or was not reached, the exact scan must go on. Left: the
// file is not a regular file, nor UTF-8 or ASCII. Unreadable: a read failed.
PlainScan scan_plain_file(const std::filesystem::path& path, const PlainScanOptions& options);

}  // namespace vr
