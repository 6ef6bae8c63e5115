// A run's breaches formatted while the program writes them: stretches of
// the error file, as they are followed, are formatted side by side into a
// file of the run's folder, in the order of the error file, so that little
// is left to do once the program ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "breach_lines.hpp"
#include "line_spool.hpp"
#include "line_sources.hpp"
#include "run_model.hpp"

namespace vr {

enum class Format { text, json, csv };

// Bytes of one of the spool's files.
struct SpoolSegment {
    std::size_t file = 0;
    std::uint64_t offset = 0, length = 0;
};

// What a spool holds once the whole error file was formatted into it.
struct FollowedBreaches {
    Format form = Format::text;
    // The breaches, as the form writes them: the segments in order, each
    // in one of the files (one a thread, so that they are written side by side).
    std::vector<std::filesystem::path> files;
    std::vector<SpoolSegment> segments;
    std::filesystem::path error_file;  // what they were read from
    std::filesystem::path data;        // the file the program read, for the columns
    bool any = false;
    std::vector<runfiles::RuleHit> rules;  // the text's: each rule's count, largest first
    // Other files of the run no longer read, removed beside the spool's own.
    std::vector<std::filesystem::path> spent;
    // When valid, a page written beside still reads the error file until this is ready.
    std::shared_future<void> page_rows;
};

struct SpoolSetup {
    Format form = Format::text;
    std::string file;  // as the user named it
    std::filesystem::path error_file;
    std::filesystem::path spool;  // its files are named after this, .0, .1, ...
    DataRead data;
    std::filesystem::path refs;  // the code lists the text names
    // The data file's line starts, when the pre-check finds them beside the
    // spool: what the text's columns start from in place of a scan of its own.
    std::shared_future<std::vector<LineMark>> marks;
    // The page's line data, made from the lines as they are read here: a
    // spool given no stretches of its own, which must outlive this one.
    report::LineSpool* page = nullptr;
};

class BreachSpool {
public:
    explicit BreachSpool(const SpoolSetup& setup);
    ~BreachSpool();
    BreachSpool(const BreachSpool&) = delete;
    BreachSpool& operator=(const BreachSpool&) = delete;

    // A stretch of the error file, in file order; false once the spool
    // cannot stand for the file (a data structure error, lines out of
    // order, a file that cannot be read or written).
    bool take(const runfiles::Piece& piece);
    // Once every stretch was taken (whole) or not: what the spool holds,
    // or nothing when the file must be read as it was before.
    std::optional<FollowedBreaches> finish(bool whole);

    struct Engine;

private:
    std::unique_ptr<Engine> engine_;
};

// Copies a spool onto out, straight to out_fd when it is not -1, and
// removes its files, the error file and those spent: the breaches are written once.
// False, with nothing written, when the spool cannot be opened.
bool copy_spool(std::ostream& out, int out_fd, const FollowedBreaches& spool);

}  // namespace vr
