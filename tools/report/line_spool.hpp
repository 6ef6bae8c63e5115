// The page's line data made in the one reading of an error file that also
// counts it: stretches of the file, handed on in order (as it is written,
// or once it is whole), are read side by side into a file of line data,
// each line's place in the rule table marked to be filled in once the
// table's order is known.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "line_counts.hpp"
#include "line_sources.hpp"
#include "run_model.hpp"

namespace report {

struct SpooledLines {
    std::filesystem::path file;  // one data-block element a line
    std::shared_ptr<const runfiles::CountedLines> counted;
    // Where each stretch's elements are, to be read back side by side.
    struct Stretch {
        std::uint64_t begin = 0, end = 0;
        unsigned long long first = 0, count = 0;  // its elements' numbers
        runfiles::Piece read;                     // the bytes of the error file they were made from
    };
    std::vector<Stretch> stretches;
    // When set, called once the page reads no more of the error file.
    std::function<void()> rows_read;
};

// One stretch's elements made by a caller that reads the stretch's lines
// for its own ends as well, so that they are read once (LineSpool::take_made).
class MadeStretch final : public runfiles::LineVisitor {
public:
    MadeStretch();
    ~MadeStretch() override;
    MadeStretch(MadeStretch&&) noexcept;
    MadeStretch& operator=(MadeStretch&&) noexcept;

    void line(const runfiles::ErrorLine& l) override;
    void structure_error(runfiles::StructureError e) override;
    void note(const std::string& text) override;

    struct Made;

private:
    friend class LineSpool;
    std::unique_ptr<Made> made_;
};

class LineSpool {
public:
    // Reads the error file in the comma layout; writes spool. No threads
    // (threads 0) reads each stretch as it is handed on.
    LineSpool(std::filesystem::path error_file, std::filesystem::path spool, unsigned threads);
    ~LineSpool();
    LineSpool(const LineSpool&) = delete;
    LineSpool& operator=(const LineSpool&) = delete;

    // Bytes of the error file from a line's start to after a line end, the
    // first from its start, each after the one before. False once the
    // spool cannot stand for the file: a data structure error, text that
    // is no error line, a rule whose lines differ in their text, a file
    // that cannot be read or written.
    bool take(const runfiles::Piece& piece);
    // For a spool given no stretch by take: stretch number (0 the first,
    // whose header said contract) made by the caller from piece, on any
    // thread. It is taken in once those before it are, by whichever caller
    // then has the turn: few wait. False once the spool cannot stand for the file.
    bool take_made(std::size_t number, const runfiles::Piece& piece, bool contract, MadeStretch made);
    // No more stretches are made: the spool no longer stands for the file.
    void abandon();
    // What the spool holds once the whole file was taken, or nothing.
    std::optional<SpooledLines> finish();

    struct State;

private:
    std::unique_ptr<State> state_;
};

// The spool's elements in the page's data blocks, each line's place in
// r's rule table filled in: made ahead on threads of their own from the
// moment this is made, so that they are ready once what comes before them
// on the page is written. The spool is read once, and its pages freed
// behind the reading.
class SpooledBlocks {
public:
    SpooledBlocks(const runfiles::RunReport& r, const SpooledLines& spooled);
    ~SpooledBlocks();
    SpooledBlocks(const SpooledBlocks&) = delete;
    SpooledBlocks& operator=(const SpooledBlocks&) = delete;

    // Throws std::runtime_error when the spool cannot be read whole.
    void write(std::ostream& out);

    struct State;

private:
    std::unique_ptr<State> state_;
};

// The error lines' section of the page from a spool of the run's file,
// which gives the same section as write_lines_section; blocks made from
// the same spool, or nothing when r has no lines.
void write_spooled_lines_section(std::ostream& out, const runfiles::RunReport& r, const SpooledLines& spooled,
                                 SpooledBlocks* blocks);

}  // namespace report
