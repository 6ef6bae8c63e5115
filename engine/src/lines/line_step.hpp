// The step both loops run for every line, so that a worker thread and the
// single-threaded loop give the same bytes: from the line as read to its
// output and counts, in the line's own context.
#pragma once

#include <cstdint>

#include "input/line_reader.hpp"
#include "line_context.hpp"
#include "lines/line_merge.hpp"

namespace engine {

class LineStep {
public:
    explicit LineStep(LineContext& line);

    // The line buffer, cleared of what the last line left there, for the
    // next line's text.
    char* fresh_text();
    // Validates the line just put in fresh_text() as line number, given the
    // run's warnings count and notice before it. Data structure errors go to
    // errors.
    void run(unsigned long number, uint64_t run_warnings, bool run_notice, const LineRead& read,
             StructureErrors& errors);
    // What the line gives the merge; valid until the next fresh_text().
    LineResult result() const;

private:
    LineContext& line_;
    uint32_t dirty_ = kLineBufferSize;  // bytes of the buffer the last line may have written
    const bool every_field_;
    const bool progress_;
    char institution_[5] = {};  // line 1's
};

}  // namespace engine
